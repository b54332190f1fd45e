/*
 * Tests HotkeyManager against fake key events, a fake main queue and a fake clock. The fake key
 * source delivers presses in three ways: through the grab filter, through the global monitor for
 * other applications, or through the local monitor for the manager's own window, and the manager
 * answers whether each press is swallowed. Actions never run inside the press; they are queued and
 * fire only on queue.runPending(), so the tests count toggles and pastes after draining the queue.
 * The tests observe the manager through its diagnostic log, whose clock-derived prefix messages()
 * strips, and through counters on the fake such as filterInstalls and accessRequests. start()
 * comes before any press or retryWithKeyAccess().
 */
#include "FakeClock.h"
#include "FakeKeyEvents.h"
#include "FakeMainQueue.h"
#include "input/HotkeyManager.h"

#include <gtest/gtest.h>

using namespace quorvane;
using test::FakeKeyEvents;

namespace {

// Short aliases so the table rows and chords read as modifier sets joined with |.
constexpr Modifiers super = Modifier::super, ctrl = Modifier::ctrl, shift = Modifier::shift,
                    alt = Modifier::alt;

// The fakes are declared before the manager, so the manager is built from them and destroyed
// before them; a test may also destroy it early with reset().
class HotkeyManagerTest : public testing::Test {
protected:
    HotkeyManagerTest() {
        // The callbacks only count calls; tests compare the counters after draining the queue.
        manager->onToggle = [this] { ++toggles; };
        manager->onPasteLatestScreenshot = [this] { ++pastes; };
    }

    // The log without the date prefix.
    QStringList messages() const {
        QStringList out;
        // Each line is split at its first ": " and everything after it is kept, so a message that
        // itself contains ": " stays whole.
        for (const QString& line : manager->diagnosticLog())
            out << line.section(QStringLiteral(": "), 1);
        return out;
    }

    test::FakeMainQueue queue;
    // The clock starts at zero; LogLinesStartWithTheUtcDate sets it before start() to check the
    // prefix.
    test::FakeClock clock{0};
    FakeKeyEvents keys;
    std::unique_ptr<HotkeyManager> manager = std::make_unique<HotkeyManager>(keys, queue, clock);
    int toggles = 0;
    int pastes = 0;
};

// What a press should trigger: nothing, onToggle, or onPasteLatestScreenshot.
enum class Expect { none, toggle, paste };

struct HotkeyCase {
    const char* name;
    int key;
    Modifiers modifiers;
    Expect expect;
    const char* tapLog; // the filter path's line; the monitors log by kind
};

// Every row runs through all three delivery paths. Extra modifiers beyond the required ones still
// match (Super+Ctrl+Alt+Space toggles), but a chord missing a required modifier does not
// (Ctrl+Space, Ctrl+Shift+I). Rows expecting nothing carry a null tapLog, which expectOutcome
// never compares because no log line is expected for them.
const HotkeyCase hotkeyTable[] = {
    {"superSpace", KEY_SPACE, super, Expect::toggle, "Super+Space via key grab"},
    {"superShiftSpace", KEY_SPACE, super | shift, Expect::toggle, "Super+Space via key grab"},
    {"superCtrlAltSpace", KEY_SPACE, super | ctrl | alt, Expect::toggle,
     "Super+Space via key grab"},
    {"superI", KEY_I, super, Expect::paste, "Super+I via key grab"},
    {"superCtrlShiftI", KEY_I, super | ctrl | shift, Expect::paste, "Super+I via key grab"},
    {"ctrlShiftSpace", KEY_SPACE, ctrl | shift, Expect::toggle, "Ctrl+Shift+Space via key grab"},
    {"ctrlShiftAltSpace", KEY_SPACE, ctrl | shift | alt, Expect::toggle,
     "Ctrl+Shift+Space via key grab"},
    // Super+Space is tested first, so Super+Ctrl+Shift+Space logs as Super+Space.
    {"superCtrlShiftSpace", KEY_SPACE, super | ctrl | shift, Expect::toggle,
     "Super+Space via key grab"},
    {"ctrlSpace", KEY_SPACE, ctrl, Expect::none, nullptr},
    {"shiftSpace", KEY_SPACE, shift, Expect::none, nullptr},
    {"ctrlAltSpace", KEY_SPACE, ctrl | alt, Expect::none, nullptr},
    {"plainSpace", KEY_SPACE, {}, Expect::none, nullptr},
    {"plainI", KEY_I, {}, Expect::none, nullptr},
    {"ctrlShiftI", KEY_I, ctrl | shift, Expect::none, nullptr},
    {"superV", KEY_V, super, Expect::none, nullptr},
    {"superUnknownKey", KEY_RESERVED, super, Expect::none, nullptr},
};

// Parameterised over hotkeyTable, with one test per delivery path and shared checks in
// expectOutcome.
class HotkeyTable : public HotkeyManagerTest, public testing::WithParamInterface<HotkeyCase> {
protected:
    void SetUp() override {
        manager->start();
        // The grab filter must be active, or the filter-path rows would test nothing.
        ASSERT_TRUE(manager->filterActive());
        // Records the log size after start()'s own lines, so expectOutcome counts only the lines a
        // press adds.
        logBefore = manager->diagnosticLog().size();
    }
    // swallowing says whether this path can swallow at all; a press is expected to be swallowed
    // only when the path can swallow and the key is a hotkey.
    void expectOutcome(bool swallowed, bool swallowing, const QString& line) {
        const HotkeyCase& c = GetParam();
        // Checked before draining: the press itself must not call any callback.
        EXPECT_EQ(toggles + pastes, 0) << "the action must run later, on the main queue";
        queue.runPending();
        EXPECT_EQ(toggles, c.expect == Expect::toggle ? 1 : 0);
        EXPECT_EQ(pastes, c.expect == Expect::paste ? 1 : 0);
        EXPECT_EQ(swallowed, swallowing && c.expect != Expect::none);
        if (c.expect == Expect::none) {
            EXPECT_EQ(manager->diagnosticLog().size(), logBefore);
        } else {
            // ASSERT, so messages().last() is never read from a log that did not grow by exactly
            // one line.
            ASSERT_EQ(manager->diagnosticLog().size(), logBefore + 1);
            EXPECT_EQ(messages().last(), line);
        }
    }
    qsizetype logBefore = 0;
};

TEST_P(HotkeyTable, FilterPath) {
    const HotkeyCase& c = GetParam();
    const bool swallowed = keys.pressThroughFilter({c.key, c.modifiers});
    expectOutcome(swallowed, true, c.tapLog);
}

TEST_P(HotkeyTable, GlobalMonitorPathNeverSwallows) {
    const HotkeyCase& c = GetParam();
    // swallowed is passed as false because this path cannot swallow, so expectOutcome demands
    // false for every row.
    ASSERT_TRUE(keys.pressToOtherApplication({c.key, c.modifiers}));
    // The monitor paths log by kind, so every toggle chord shares one line whatever its modifiers.
    expectOutcome(false, false,
                  c.expect == Expect::paste ? "Super+I via global key monitor"
                                            : "Hotkey via global key monitor");
}

TEST_P(HotkeyTable, LocalMonitorPathSwallows) {
    const HotkeyCase& c = GetParam();
    const bool swallowed = keys.pressToOwnWindow({c.key, c.modifiers});
    expectOutcome(swallowed, true,
                  c.expect == Expect::paste ? "Super+I via local key monitor"
                                            : "Hotkey via local key monitor");
}

// Names each instantiation after its row, so a failure reads as
// Keys/HotkeyTable.FilterPath/superI.
INSTANTIATE_TEST_SUITE_P(Keys, HotkeyTable, testing::ValuesIn(hotkeyTable),
                         [](const auto& info) { return std::string(info.param.name); });

// The order matters because Super+Ctrl+Shift+Space satisfies both Super+Space and
// Ctrl+Shift+Space, and the first chord asked for decides the log line.
TEST_F(HotkeyManagerTest, FilterIsAskedForTheThreeChordsInTestOrder) {
    manager->start();
    ASSERT_EQ(keys.lastChords.size(), 3u);
    EXPECT_EQ(keys.lastChords[0].chord.key, KEY_SPACE);
    EXPECT_EQ(keys.lastChords[0].chord.required, super);
    EXPECT_EQ(keys.lastChords[1].chord.key, KEY_I);
    EXPECT_EQ(keys.lastChords[1].chord.required, super);
    EXPECT_EQ(keys.lastChords[2].chord.key, KEY_SPACE);
    EXPECT_EQ(keys.lastChords[2].chord.required, ctrl | shift);
}

TEST_F(HotkeyManagerTest, LogLinesStartWithTheUtcDate) {
    // The clock is half a second past a whole second; the prefix shows whole seconds and a +0000
    // offset, so the fraction is dropped.
    clock.set(820454400.5); // 2027-01-01 00:00:00.5 UTC
    manager->start();
    EXPECT_EQ(manager->diagnosticLog().first(), "2027-01-01 00:00:00 +0000: Key access = true");
}

TEST_F(HotkeyManagerTest, StartWithTrustInstallsFilterAndMonitors) {
    manager->start();
    EXPECT_EQ(messages(),
              QStringList({"Key access = true", "Key grab ACTIVE — global hotkeys should work",
                           "Key monitors installed"}));
    EXPECT_TRUE(manager->filterActive());
    EXPECT_TRUE(keys.hasFilter());
    EXPECT_TRUE(keys.hasGlobalMonitor());
    EXPECT_TRUE(keys.hasLocalMonitor());
    // Access was already granted, so no prompt is raised.
    EXPECT_EQ(keys.accessRequests, 0);
}

TEST_F(HotkeyManagerTest, StartWithoutTrustPromptsOnceAndUsesMonitorsOnly) {
    keys.mayFilter = false;
    manager->start();
    EXPECT_EQ(messages(), QStringList({"Key access = false", "Skipping key grab — no accessibility",
                                       "Key monitors installed"}));
    EXPECT_FALSE(manager->filterActive());
    // Without access, installing the filter is never even attempted.
    EXPECT_EQ(keys.filterInstalls, 0);
    EXPECT_EQ(keys.accessRequests, 1);
    EXPECT_TRUE(keys.hasGlobalMonitor());

    // Without the filter, a hotkey to another application still toggles through the monitor.
    keys.pressToOtherApplication({KEY_SPACE, super});
    queue.runPending();
    EXPECT_EQ(toggles, 1);

    // A retry while still not trusted does nothing.
    const auto size = manager->diagnosticLog().size();
    manager->retryWithKeyAccess();
    EXPECT_EQ(manager->diagnosticLog().size(), size);
    EXPECT_EQ(keys.filterInstalls, 0);
}

TEST_F(HotkeyManagerTest, TrustGrantedLaterRetryInstallsOnceAndKeepsMonitors) {
    keys.mayFilter = false;
    manager->start();
    keys.mayFilter = true;
    manager->retryWithKeyAccess();
    // mid(3) skips the three lines that start() logged.
    EXPECT_EQ(messages().mid(3), QStringList({"Retrying key grab — accessibility now granted",
                                              "Key grab ACTIVE — global hotkeys should work"}));
    EXPECT_TRUE(manager->filterActive());

    const auto size = manager->diagnosticLog().size();
    manager->retryWithKeyAccess();
    EXPECT_EQ(manager->diagnosticLog().size(), size);
    // Once the filter is active, a retry neither logs nor installs again, so the count stays at
    // one.
    EXPECT_EQ(keys.filterInstalls, 1);
    EXPECT_TRUE(keys.hasGlobalMonitor()) << "monitors are not reinstalled";
}

TEST_F(HotkeyManagerTest, FailedFilterIsLoggedWithEachLeftOutHotkeyAndRetriedEveryTime) {
    keys.installFails = true;
    keys.problemsToReport = {"Super+Space left out — already grabbed by another client",
                             "Super+I left out — already grabbed by another client",
                             "Ctrl+Shift+Space left out — already grabbed by another client"};
    manager->start();
    EXPECT_EQ(messages(),
              QStringList(
                  {"Key access = true", "Super+Space left out — already grabbed by another client",
                   "Super+I left out — already grabbed by another client",
                   "Ctrl+Shift+Space left out — already grabbed by another "
                   "client",
                   "FAILED to create key grab! Accessibility=true", "Key monitors installed"}));
    EXPECT_FALSE(manager->filterActive());

    // Cleared so that each retry logs only its own two lines, which makes the mid(6) slice below
    // exact.
    keys.problemsToReport.clear();
    manager->retryWithKeyAccess();
    manager->retryWithKeyAccess();
    // One install at start plus one per retry: a failed grab is retried on every call, unlike an
    // active one.
    EXPECT_EQ(keys.filterInstalls, 3);
    EXPECT_EQ(messages().mid(6), QStringList({"Retrying key grab — accessibility now granted",
                                              "FAILED to create key grab! Accessibility=true",
                                              "Retrying key grab — accessibility now granted",
                                              "FAILED to create key grab! Accessibility=true"}));

    keys.installFails = false;
    manager->retryWithKeyAccess();
    EXPECT_TRUE(manager->filterActive());
}

TEST_F(HotkeyManagerTest, AGrabThatKeepsFailingKeepsOnlyTheNewestLogLines) {
    // Where hotkeys are the desktop's to bind (Wayland), every poll retries and fails.
    keys.installFails = true;
    keys.problemsToReport = {"Super+Space is the compositor's to bind"};
    manager->start();
    keys.problemsToReport.clear(); // two lines a retry from here on
    for (int poll = 0; poll < 400; ++poll)
        manager->retryWithKeyAccess();
    const QStringList log = messages();
    // start() logs four lines and each of the 400 retries logs two, 804 lines in all; only the
    // newest diagnosticLogLimit are kept, and the oldest one kept is the first line of a retry.
    EXPECT_EQ(log.size(), HotkeyManager::diagnosticLogLimit);
    EXPECT_EQ(log.last(), "FAILED to create key grab! Accessibility=true");
    EXPECT_EQ(log.first(), "Retrying key grab — accessibility now granted") << "oldest kept";
    // One install at start plus 400 retries.
    EXPECT_EQ(keys.filterInstalls, 401);
}

// Reported problems with a successful install still leave the filter active, so a retry does not
// install it again.
TEST_F(HotkeyManagerTest, PartlyInstalledFilterCountsAsActive) {
    keys.problemsToReport = {"Super+Space left out — already grabbed by another client"};
    manager->start();
    EXPECT_EQ(messages(),
              QStringList(
                  {"Key access = true", "Super+Space left out — already grabbed by another client",
                   "Key grab ACTIVE — global hotkeys should work", "Key monitors installed"}));
    EXPECT_TRUE(manager->filterActive());
    manager->retryWithKeyAccess();
    EXPECT_EQ(keys.filterInstalls, 1);
}

TEST_F(HotkeyManagerTest, DisabledFilterIsReenabledAndStaysActive) {
    manager->start();
    // The fake's disable notice makes the manager log a line and re-enable the existing filter;
    // filterEnables counts that, not a new install.
    keys.disableFilter();
    EXPECT_EQ(messages().last(), "Key grab was disabled by system, re-enabling");
    EXPECT_EQ(keys.filterEnables, 1);
    EXPECT_TRUE(manager->filterActive());
    EXPECT_TRUE(keys.pressThroughFilter({KEY_SPACE, ctrl | shift}));
    queue.runPending();
    EXPECT_EQ(toggles, 1);
}

TEST_F(HotkeyManagerTest, HotkeyNotGrabbedAgainLeavesTheFilterInactiveUntilARetry) {
    manager->start();
    // Problems reported while re-enabling count as a failure, even though the filter keeps
    // running.
    keys.enableProblems = {"Super+I left out — the keyboard map has no key for it"};
    keys.disableFilter();
    EXPECT_EQ(messages().mid(3),
              QStringList({"Key grab was disabled by system, re-enabling",
                           "Super+I left out — the keyboard map has no key for it",
                           "FAILED to re-enable key grab — retrying later"}));
    EXPECT_FALSE(manager->filterActive());
    EXPECT_TRUE(keys.pressThroughFilter({KEY_SPACE, super})) << "the hotkeys held still work";

    // A later map change that grabs every hotkey again makes the filter active at once.
    keys.enableProblems.clear();
    keys.disableFilter();
    EXPECT_TRUE(manager->filterActive());
    // Re-enabling succeeded without a fresh install; filterInstalls still counts only the one from
    // start().
    EXPECT_EQ(keys.filterInstalls, 1);

    // Otherwise the retry installs it anew, asking for every hotkey.
    keys.enableProblems = {"Super+I left out — the keyboard map has no key for it"};
    keys.disableFilter();
    manager->retryWithKeyAccess();
    EXPECT_EQ(keys.filterInstalls, 2);
    // The fresh install asks for all three chords again, not only the ones left out.
    EXPECT_EQ(keys.lastChords.size(), 3u);
    EXPECT_TRUE(manager->filterActive());
    EXPECT_EQ(messages().last(), "Key grab ACTIVE — global hotkeys should work");
}

TEST_F(HotkeyManagerTest, EveryAutoRepeatedKeyDownIsAPress) {
    manager->start();
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(keys.pressThroughFilter({KEY_SPACE, super, n > 0}));
    queue.runPending();
    EXPECT_EQ(toggles, 3);
}

TEST_F(HotkeyManagerTest, CallbackIsReadWhenTheActionRuns) {
    manager->start();
    // With the callback cleared, the press is still swallowed and queued, and the queued action
    // finds nothing to call.
    manager->onToggle = nullptr;
    EXPECT_TRUE(keys.pressThroughFilter({KEY_SPACE, super})) << "swallowed even when unset";
    queue.runPending();
    EXPECT_EQ(toggles, 0);

    int later = 0;
    EXPECT_TRUE(keys.pressThroughFilter({KEY_SPACE, super}));
    manager->onToggle = [&] { ++later; }; // set after the press, before the action runs
    queue.runPending();
    EXPECT_EQ(later, 1);
}

TEST_F(HotkeyManagerTest, DestroyedManagerRemovesEverythingAndPendingActionsDoNothing) {
    manager->start();
    EXPECT_TRUE(keys.pressThroughFilter({KEY_I, super}));
    // Destroyed while the paste action is still queued.
    manager.reset();
    EXPECT_FALSE(keys.hasFilter());
    EXPECT_FALSE(keys.hasGlobalMonitor());
    EXPECT_FALSE(keys.hasLocalMonitor());
    // Draining after destruction runs the stale action, which must not paste.
    queue.runPending();
    EXPECT_EQ(pastes, 0);
}

} // namespace

// Held to talk, the dictation hotkeys report their press and, once, their release; the
// keyboard's auto-repeat in between is swallowed and reported as nothing. The screenshot
// hotkey and the monitors, which hear no releases, keep acting on key-downs.
TEST_F(HotkeyManagerTest, HeldDictationKeysReportThePressAndTheReleaseOnce) {
    int presses = 0, releases = 0;
    manager->onHoldPressed = [&] { ++presses; };
    manager->onHoldReleased = [&] { ++releases; };
    // hold mode turns the dictation chords from toggles into press and release reports.
    manager->setDictationKeys(HotkeyManager::DictationKeys::hold);
    manager->start();
    // Both dictation chords are checked, with the counters reset for each one.
    for (const KeyDown press :
         {KeyDown{KEY_SPACE, super, false}, KeyDown{KEY_SPACE, ctrl | shift, false}}) {
        presses = releases = toggles = 0;
        EXPECT_TRUE(keys.pressThroughFilter(press));
        KeyDown repeat = press;
        repeat.isRepeat = true;
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(keys.pressThroughFilter(repeat)) << "a repeat is swallowed";
        queue.runPending();
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(releases, 0);
        keys.releaseThroughFilter(press);
        keys.releaseThroughFilter(press); // a second key of the chord going up
        queue.runPending();
        EXPECT_EQ(releases, 1);
        // In hold mode the dictation chords never toggle.
        EXPECT_EQ(toggles, 0);
    }
    EXPECT_TRUE(messages().contains("Super+Space held via key grab"));
    EXPECT_TRUE(messages().contains("Super+Space released via key grab"));

    // The screenshot key's release is no end of a hold; the monitors still toggle.
    EXPECT_TRUE(keys.pressThroughFilter({KEY_I, super, false}));
    keys.releaseThroughFilter({KEY_I, super, false});
    // The monitor path still toggles in hold mode, since it never sees a release that would end a
    // hold.
    EXPECT_TRUE(keys.pressToOtherApplication({KEY_SPACE, ctrl | shift, false}));
    queue.runPending();
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(toggles, 1);

    // A filter turned on anew forgets a hold whose release it will never see.
    presses = 0;
    keys.pressThroughFilter({KEY_SPACE, super, false});
    keys.disableFilter();
    // After the filter is re-enabled, the same press starts a new hold, so presses reaches two
    // without any release.
    keys.pressThroughFilter({KEY_SPACE, super, false});
    queue.runPending();
    EXPECT_EQ(presses, 2);
}
