// The System Access rows: how each reading is shown, the 2 s poll, and what each row's
// button does by the status it finds.
#include "MainWindowFixture.h"
#include "QueueClock.h"
#include "ScriptedGsettings.h"
#include "input/DesktopShortcuts.h"
#include "input/HotkeyManager.h"
#include "mainwindow/PermissionRequests.h"
#include "mainwindow/PermissionStatus.h"
#include "ui/Colors.h"
#include "ui/RoundedBackground.h"

#include <QGraphicsDropShadowEffect>
#include <algorithm>
#include <functional>

using namespace quorvane;
namespace c = quorvane::ui::colors;
using Kind = PermissionKind;

namespace {

// Shortcuts into the controller's permission rows. Each row is read through the window on every
// call, so the reads still work after make() replaces the window.
class MainWindowPermissionsTest : public test::MainWindowFixture {
protected:
    const MainWindowController::PermissionRow& row(Kind kind) { return window->row(kind); }
    QString rowText(Kind kind) { return row(kind).label->text(); }
    QString buttonTitle(Kind kind) { return row(kind).button->text(); }
    bool buttonEnabled(Kind kind) { return row(kind).button->isEnabled(); }

    // A hotkey manager whose grab succeeds unless the key events refuse it.
    void attachHotkeys() {
        // The manager grabs keys through the fake key events, on the fake queue and its clock. The
        // window gets a raw pointer, so the manager has to outlive the window or be reset after
        // it.
        hotkeys = std::make_unique<HotkeyManager>(keyEvents, queue, clock);
        hotkeys->start();
        window->hotkeyManager = hotkeys.get();
    }

    // The clock reads the queue's virtual time, so the manager's timing follows queue.advance like
    // the window's poll does.
    test::QueueClock clock{queue};
    std::unique_ptr<HotkeyManager> hotkeys;
};

} // namespace

// Each state of the services as its row shows it once the window has read them: the words,
// the button, and the colours. Granted is green and missing red, on the dot, its glow and the
// status; the glow of a granted row is the wider. A granted row's button is all green, a
// missing row's has no green; either is drawn fill, border, title from faint to strong.
TEST_F(MainWindowPermissionsTest, EachReadingHasItsLook) {
    struct Row {
        const char* state;
        std::function<void()> set;
        Kind kind;
        QString status, button;
        bool granted;
    };
    using Status = AuthorizationStatus;
    // Each set lambda changes one service away from the all-granted baseline laid down in the
    // loop, so each row tests one reading on its own.
    const Row rows[] = {
        {"microphone allowed", [&] { authorization.microphone = Status::authorized; },
         Kind::microphone, "Granted", "Done", true},
        {"microphone never asked", [&] { authorization.microphone = Status::notDetermined; },
         Kind::microphone, "Missing", "Grant", false},
        {"microphone refused", [&] { authorization.microphone = Status::denied; }, Kind::microphone,
         "Missing", "Open", false},
        {"speech never asked", [&] { authorization.speech = Status::notDetermined; }, Kind::speech,
         "Missing", "Grant", false},
        {"speech refused", [&] { authorization.speech = Status::denied; }, Kind::speech, "Missing",
         "Open", false},
        {"keys may be posted", [&] { keyEvents.mayFilter = true; }, Kind::accessibility, "Granted",
         "Done", true},
        {"keys may not be posted", [&] { keyEvents.mayFilter = false; }, Kind::accessibility,
         "Missing", "Open", false},
        {"hotkeys grabbed", [&] { attachHotkeys(); }, Kind::hotkeys, "Active", "Done", true},
        {"no hotkey grabs", [] {}, Kind::hotkeys, "Inactive", "Fix", false},
    };
    // Alpha is forced to 1 on both sides because the glow and the button parts carry their own
    // alpha, and only the hue is compared here.
    auto sameRgb = [](const QColor& a, const QColor& b) {
        return test::sameColor(ui::withAlpha(a, 1), ui::withAlpha(b, 1));
    };
    // The sentinels are replaced by the first granted row and the first missing row, so the final
    // comparison sets every granted glow against every missing glow.
    double narrowestGrantedGlow = 1e9, widestMissingGlow = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        // Baseline for each row: every service granted. The window is reset before the hotkey
        // manager because the window holds a raw pointer to it.
        authorization.microphone = authorization.speech = Status::authorized;
        keyEvents.mayFilter = true;
        window.reset();
        hotkeys.reset();
        make();
        r.set();
        // make() read the services before r.set() changed them, so one 2 s poll tick is needed
        // before the row shows the new reading.
        queue.advance(2.0); // the poll reads the services again
        const MainWindowController::PermissionRow& v = row(r.kind);
        EXPECT_EQ(v.label->text(), r.status);
        EXPECT_EQ(v.button->text(), r.button);
        // A row's button is enabled exactly when the row is not granted, so "Done" is always
        // disabled.
        EXPECT_EQ(v.button->isEnabled(), !r.granted);

        const QColor signal = r.granted ? c::systemGreen() : c::systemRed();
        EXPECT_TRUE(test::sameColor(v.dot->fillColor(), signal));
        EXPECT_TRUE(test::sameColor(v.label->color(), signal));
        const auto* glow = qobject_cast<QGraphicsDropShadowEffect*>(v.dot->graphicsEffect());
        ASSERT_NE(glow, nullptr);
        EXPECT_TRUE(sameRgb(glow->color(), signal));
        if (r.granted)
            narrowestGrantedGlow = std::min(narrowestGrantedGlow, glow->blurRadius());
        else
            widestMissingGlow = std::max(widestMissingGlow, glow->blurRadius());

        const MainButton::Look& look = v.button->look();
        for (const QColor& part : {look.fill, look.border, look.tint})
            EXPECT_EQ(sameRgb(part, c::systemGreen()), r.granted) << part.name().toStdString();
        // Layered alphas, fill under border under title, give the faint-to-strong drawing the
        // comment above describes.
        EXPECT_LT(look.fill.alphaF(), look.border.alphaF());
        EXPECT_LT(look.border.alphaF(), look.tint.alphaF());
    }
    // The widest missing glow has to stay below the narrowest granted glow.
    EXPECT_GT(narrowestGrantedGlow, widestMissingGlow);
}

TEST_F(MainWindowPermissionsTest, RowsAreFilledWhenTheWindowIsBuilt) {
    // An unknown microphone status means no input device. It still shows as Missing, with "Open"
    // and not "Grant", since there is nothing to ask.
    authorization.microphone = AuthorizationStatus::unknown; // no input device
    keyEvents.mayFilter = false;
    make();
    EXPECT_EQ(rowText(Kind::microphone), "Missing");
    EXPECT_EQ(buttonTitle(Kind::microphone), "Open");
    EXPECT_TRUE(test::sameColor(row(Kind::microphone).dot->fillColor(), c::systemRed()));
    EXPECT_EQ(rowText(Kind::speech), "Granted");
    EXPECT_FALSE(buttonEnabled(Kind::speech));
    EXPECT_EQ(rowText(Kind::accessibility), "Missing");
    // The fixture attaches no hotkey manager, so the hotkeys row cannot be active.
    EXPECT_EQ(rowText(Kind::hotkeys), "Inactive") << "no hotkey manager";
    EXPECT_EQ(buttonTitle(Kind::hotkeys), "Fix");
}

TEST_F(MainWindowPermissionsTest, ThePollTurnsARowWithinTwoSeconds) {
    // The poll starts with the window. The fixture's first make() already ran it, so no setup is
    // needed.
    EXPECT_TRUE(window->isPermissionPollRunning());
    EXPECT_EQ(rowText(Kind::microphone), "Granted");
    authorization.microphone = AuthorizationStatus::unknown;
    // At 1.9 s of virtual time no tick has run yet. The extra 0.1 s reaches the 2 s tick, which
    // rereads the microphone.
    queue.advance(1.9);
    EXPECT_EQ(rowText(Kind::microphone), "Granted") << "not before the tick";
    queue.advance(0.1);
    EXPECT_EQ(rowText(Kind::microphone), "Missing");
    authorization.microphone = AuthorizationStatus::authorized;
    queue.advance(2.0);
    EXPECT_EQ(rowText(Kind::microphone), "Granted");
    EXPECT_TRUE(test::sameColor(row(Kind::microphone).dot->fillColor(), c::systemGreen()));
}

TEST_F(MainWindowPermissionsTest, AMicrophoneNeverAskedIsAskedForAndTheAnswerRefreshes) {
    authorization.microphone = AuthorizationStatus::notDetermined;
    make();
    EXPECT_EQ(buttonTitle(Kind::microphone), "Grant");
    // "Grant" asks the service once and turns into a disabled "Asking" until the answer arrives.
    // It opens no settings program.
    ASSERT_TRUE(click(row(Kind::microphone).button));
    EXPECT_EQ(authorization.microphoneRequests(), 1);
    EXPECT_EQ(buttonTitle(Kind::microphone), "Asking");
    EXPECT_FALSE(buttonEnabled(Kind::microphone));
    EXPECT_TRUE(workspace.started.empty());

    // The answer comes through the fake off the main thread, and the controller only queues its
    // handling, so the row does not change until runPending.
    ASSERT_TRUE(authorization.answerMicrophone(false)); // answered on another thread
    EXPECT_EQ(buttonTitle(Kind::microphone), "Asking") << "nothing until the main queue runs";
    // A refusal turns "Asking" into "Open", and the status line reports the change in yellow.
    queue.runPending();
    EXPECT_EQ(buttonTitle(Kind::microphone), "Open");
    EXPECT_EQ(status(), "Microphone permission updated.");
    EXPECT_TRUE(test::sameColor(statusColor(), c::systemYellow()));
    // Within 4 s of virtual time the yellow status gives way to the ready line.
    queue.advance(4.0);
    EXPECT_EQ(status(), "Ready - press Super+Space to start dictating");
}

TEST_F(MainWindowPermissionsTest, AnAnswerAfterTheWindowIsGoneDoesNothing) {
    authorization.speech = AuthorizationStatus::notDetermined;
    make();
    ASSERT_TRUE(click(row(Kind::speech).button));
    EXPECT_EQ(buttonTitle(Kind::speech), "Asking");
    // The window is destroyed while the request is pending, so the queued answer must find it
    // gone.
    window.reset();
    ASSERT_TRUE(authorization.answerSpeech(AuthorizationStatus::authorized));
    EXPECT_EQ(queue.scheduledCount(), 1) << "the answer, handed to the main queue";
    queue.runPending(); // finds the window gone and leaves
    // Nothing is left scheduled, so the handler neither touched the dead window nor started the
    // status reset it would normally schedule.
    EXPECT_EQ(queue.scheduledCount(), 0) << "no status reset was scheduled";
}

TEST_F(MainWindowPermissionsTest, AMissingMicrophoneOpensTheFirstSoundSettingsFoundAndNamesIt) {
    authorization.microphone = AuthorizationStatus::denied;
    // pavucontrol is listed first, yet systemsettings is started, so the choice follows the
    // controller's own order of settings programs, not the order they are installed in.
    workspace.installedPrograms = {"pavucontrol", "systemsettings"};
    make();
    ASSERT_TRUE(click(row(Kind::microphone).button));
    ASSERT_EQ(workspace.started.size(), 1u);
    EXPECT_EQ(workspace.started[0], QStringList({"systemsettings", "kcm_pulseaudio"}));
    EXPECT_EQ(status(),
              "Opened Microphone settings (systemsettings). Enable Quorvane, then return here.");

    // No input device at all: the settings, with the shorter message.
    authorization.microphone = AuthorizationStatus::unknown;
    // With a device missing instead of refused, the same settings open, but the status drops the
    // "Enable Quorvane" sentence because there is nothing to enable.
    ASSERT_TRUE(click(row(Kind::microphone).button));
    EXPECT_EQ(workspace.started.size(), 2u);
    EXPECT_EQ(status(), "Opened Microphone settings (systemsettings).");
    EXPECT_TRUE(test::sameColor(statusColor(), c::systemYellow()));
}

// Plain openbox has none of the settings programs: nothing opens, and the line says so and what
// to open by hand instead of claiming the settings opened.
TEST_F(MainWindowPermissionsTest, NoSettingsProgramOpensNothingAndSaysWhatToOpenByHand) {
    struct Row {
        Kind kind;
        AuthorizationStatus status;
        QString message;
    };
    const Row rows[] = {
        {Kind::microphone, AuthorizationStatus::unknown,
         "No settings program found for Microphone: open your desktop's sound settings by "
         "hand."},
        {Kind::speech, AuthorizationStatus::denied,
         "No settings program found for Speech: the built-in recognizer needs "
         "pocketsphinx-en-us."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(permissionName(r.kind).toStdString());
        // Only the row under test is off and the other service is granted, so the click acts on
        // one row; the windows are rebuilt with workspace.installedPrograms left as the fixture
        // built it.
        authorization.microphone =
            r.kind == Kind::microphone ? r.status : AuthorizationStatus::authorized;
        authorization.speech = r.kind == Kind::speech ? r.status : AuthorizationStatus::authorized;
        make();
        ASSERT_TRUE(click(row(r.kind).button));
        EXPECT_TRUE(workspace.started.empty());
        EXPECT_EQ(status(), r.message);
        EXPECT_FALSE(status().startsWith("Opened"));
        // displayedText equal to text means the status label did not shorten the long message.
        EXPECT_EQ(window->statusLabel()->displayedText(), status()) << "it fits the line";
        EXPECT_TRUE(test::sameColor(statusColor(), c::systemYellow()));
    }
    // The window left from the last loop pass still has speech denied, so the same button now
    // finds gnome-control-center and opens its "region" panel.
    workspace.installedPrograms = {"gnome-control-center"};
    ASSERT_TRUE(click(row(Kind::speech).button));
    ASSERT_EQ(workspace.started.size(), 1u);
    EXPECT_EQ(workspace.started[0], QStringList({"gnome-control-center", "region"}));
    EXPECT_EQ(status(),
              "Opened Speech Recognition settings (gnome-control-center). Enable Quorvane, then "
              "return here.");
}

// The poll has not yet seen the grant when the user clicks: the row only refreshes and says so.
TEST_F(MainWindowPermissionsTest, ActionsOnRowsGrantedSinceThePollOnlyRefreshAndReport) {
    struct Row {
        Kind kind;
        QString message;
    };
    const Row rows[] = {
        {Kind::microphone, "Microphone access is already granted."},
        {Kind::speech, "Speech Recognition access is already granted."},
        {Kind::accessibility, "Accessibility access is already granted."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message.toStdString());
        authorization.microphone = AuthorizationStatus::denied;
        authorization.speech = AuthorizationStatus::denied;
        keyEvents.mayFilter = false;
        // make() reads everything as denied. The services then change without a poll tick, so the
        // buttons still offer themselves when clicked.
        make();
        // Granted after the last reading: the button still offers itself.
        authorization.microphone = AuthorizationStatus::authorized;
        authorization.speech = AuthorizationStatus::authorized;
        keyEvents.mayFilter = true;
        // The click reads the service again before acting. Finding it granted, it reports in green
        // and refreshes the row instead of asking or opening anything.
        ASSERT_TRUE(click(row(r.kind).button));
        EXPECT_EQ(status(), r.message);
        EXPECT_TRUE(test::sameColor(statusColor(), c::systemGreen()));
        EXPECT_FALSE(buttonEnabled(r.kind)) << "refreshed";
    }
    // Across all three rows the stale button neither opened a program nor sent a request.
    EXPECT_TRUE(workspace.started.empty());
    EXPECT_EQ(authorization.microphoneRequests(), 0);
    EXPECT_EQ(keyEvents.accessRequests, 0);
}

TEST_F(MainWindowPermissionsTest, TheAccessibilityRowAsksAndOpensTheKeyboardSettings) {
    keyEvents.mayFilter = false;
    workspace.installedPrograms = {"gnome-control-center"};
    attachHotkeys();
    // refreshPermissions reads the services at once, so the row shows Missing without waiting for
    // a poll tick.
    window->refreshPermissions();
    EXPECT_EQ(buttonTitle(Kind::accessibility), "Open");
    // Read just before the click, so any request made while the hotkeys were attached is not
    // counted.
    const int asked = keyEvents.accessRequests;
    ASSERT_TRUE(click(row(Kind::accessibility).button));
    EXPECT_EQ(keyEvents.accessRequests, asked + 1);
    // Besides the access request, the click prepares key posting once and opens the keyboard
    // panel.
    EXPECT_EQ(keyEvents.postingPreparations, 1);
    ASSERT_EQ(workspace.started.size(), 1u);
    EXPECT_EQ(workspace.started[0], QStringList({"gnome-control-center", "keyboard"}));
    EXPECT_EQ(status(), "Nothing to enable on X11: the row turns green when the X server "
                        "offers the XTest extension.");
    // With access still missing the hotkey manager never installed its filter.
    EXPECT_EQ(keyEvents.filterInstalls, 0) << "no grab without access";
}

// Linux settings have no list of programs allowed to press keys: the request and Fix say what
// the session really needs.
TEST_F(MainWindowPermissionsTest, KeyAccessMessagesSayWhatEachSessionNeeds) {
    struct Row {
        HotkeyRoute route;
        const char* request;
        const char* stillInactive;
    };
    const Row rows[] = {
        {HotkeyRoute::programGrabs,
         "Nothing to enable on X11: the row turns green when the X server offers the XTest "
         "extension.",
         "Tried to restart hotkeys. If still inactive, another program holds the keys: free them "
         "there."},
        {HotkeyRoute::desktopService,
         "Start Quorvane from its installed launcher entry: KWin lets it press keys from there.",
         "Tried to restart hotkeys. If still inactive, check them in System Settings > Shortcuts > "
         "Quorvane."},
        {HotkeyRoute::gnomeShortcuts, "Allow remote interaction when GNOME asks, then return here.",
         "Tried to restart hotkeys. If still inactive, run quorvane setup-shortcuts."},
        {HotkeyRoute::compositorBindings,
         "Install wtype so Quorvane can press keys; your compositor's binding runs quorvane "
         "toggle.",
         "Tried to restart hotkeys. If still inactive, bind quorvane toggle in your compositor "
         "(quorvane setup-shortcuts prints the lines)."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.request);
        // The route comes from the fake key events and chooses the message. Calling the two
        // actions directly skips the buttons, whose enabled state is not what this test checks.
        keyEvents.route = r.route;
        keyEvents.mayFilter = false;
        window->refreshPermissions();
        window->requestAccessibilityAccess(); // what the row's "Open" does
        EXPECT_EQ(status(), r.request);
        EXPECT_FALSE(status().contains("in Accessibility"));

        // Access now reads as granted but no manager is attached, so the hotkeys-row action can
        // only report that it tried, in words chosen by the route.
        keyEvents.mayFilter = true;
        window->refreshPermissions();
        window->fixHotkeysAccess(); // no hotkey manager: the hotkeys stay inactive
        EXPECT_EQ(status(), r.stillInactive);
        EXPECT_FALSE(status().contains("Accessibility for Quorvane"));
    }
}

// Without key grabs (sway, Hyprland, GNOME and Plasma on Wayland) the hotkeys are the desktop's
// own bindings: Fix says how to make one there, whatever the Accessibility row reads. On sway
// keys can be posted (wtype), and Fix used to answer "Accessibility access is already granted."
// in green while the row stayed inactive.
TEST_F(MainWindowPermissionsTest, WithoutKeyGrabsFixSaysHowToBindTheHotkeyOnThatDesktop) {
    struct Row {
        ShortcutDesktop desktop;
        bool mayPost;
        const char* says;
    };
    const Row rows[] = {
        {ShortcutDesktop::sway, true, "~/.config/sway/config"},
        {ShortcutDesktop::hyprland, true, "hyprland.conf"},
        {ShortcutDesktop::plasma, false, "installed launcher"},
        {ShortcutDesktop::gnome, false, "Settings > Keyboard"},
        {ShortcutDesktop::other, false, "quorvane toggle"},
    };
    keyEvents.mayFilter = false;
    workspace.installedPrograms = {"gnome-control-center", "systemsettings"};
    // The hotkey manager is attached while filtering is off, so the hotkeys row stays Inactive for
    // every desktop in the table.
    attachHotkeys();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.says);
        // With filtering off, the Accessibility row follows posting: sway and Hyprland can post
        // keys and read Granted, the other desktops read Missing.
        keyEvents.mayPost = r.mayPost;
        window->shortcutDesktop = r.desktop;
        window->refreshPermissions();
        EXPECT_EQ(rowText(Kind::accessibility), r.mayPost ? "Granted" : "Missing");
        EXPECT_EQ(rowText(Kind::hotkeys), "Inactive");
        const int asked = keyEvents.accessRequests;
        ASSERT_TRUE(click(row(Kind::hotkeys).button));
        // The message is exactly the desktop's binding advice. The Accessibility reading does not
        // change it, which the Granted rows check.
        EXPECT_EQ(status(), hotkeyBindingAdvice(r.desktop));
        EXPECT_TRUE(status().contains(r.says)) << status().toStdString();
        EXPECT_NE(status(), "Accessibility access is already granted.");
        EXPECT_EQ(window->statusLabel()->displayedText(), status()) << "it fits the line";
        EXPECT_TRUE(test::sameColor(statusColor(), c::systemYellow()));
        EXPECT_EQ(rowText(Kind::hotkeys), "Inactive");
        // The hotkeys button sent no access request, even on rows where Accessibility is Missing.
        EXPECT_EQ(keyEvents.accessRequests, asked) << "no accessibility detour";
    }
    EXPECT_TRUE(workspace.started.empty()) << "no settings program opened for the hotkeys";
    EXPECT_EQ(keyEvents.filterInstalls, 0) << "no grab without access";
}

// Where keys can be posted but not grabbed (Wayland), the row follows posting, and asking
// for access asks for the desktop's consent to post them (GNOME's portal).
TEST_F(MainWindowPermissionsTest, WithoutKeyGrabsAccessibilityFollowsPostingKeys) {
    keyEvents.mayFilter = false;
    keyEvents.mayPost = false;
    window->refreshPermissions();
    EXPECT_EQ(buttonTitle(Kind::accessibility), "Open");
    // With neither filtering nor posting, the click prepares posting, which on the desktop asks
    // the user for consent.
    ASSERT_TRUE(click(row(Kind::accessibility).button));
    EXPECT_EQ(keyEvents.postingPreparations, 1);
    keyEvents.mayPost = true; // the user agreed in the desktop's dialog
    // One poll interval is enough for the row to take up the consent.
    queue.advance(MainWindowController::permissionPollInterval);
    EXPECT_EQ(rowText(Kind::accessibility), "Granted");
}

// Where the program cannot grab keys (GNOME on Wayland), GNOME's own shortcut that runs
// `quorvane toggle` makes the hotkeys active, and Fix writes it.
TEST_F(MainWindowPermissionsTest, WithoutKeyGrabsTheDesktopShortcutIsTheHotkey) {
    keyEvents.mayFilter = false;
    test::ScriptedProcessRunner runner;
    test::ScriptedGsettings gsettings(runner);
    // The shortcuts object runs gsettings through the scripted runner, and the program path given
    // here ends up in the stored command.
    DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", "/opt/quorvane/quorvane");
    attachHotkeys();
    window->desktopShortcuts = &shortcuts;
    window->refreshPermissions();
    EXPECT_EQ(rowText(Kind::hotkeys), "Inactive");
    EXPECT_EQ(buttonTitle(Kind::hotkeys), "Fix");

    const int asked = keyEvents.accessRequests;
    // With a DesktopShortcuts set and no grabs, the hotkeys button writes the GNOME shortcuts, and
    // the row turns Active at once without waiting for a poll.
    ASSERT_TRUE(click(row(Kind::hotkeys).button));
    EXPECT_EQ(rowText(Kind::hotkeys), "Active");
    EXPECT_FALSE(buttonEnabled(Kind::hotkeys));
    EXPECT_EQ(status(), "Shortcuts added: Ctrl+Shift+Space dictates, Super+I pastes a screenshot.");
    EXPECT_EQ(keyEvents.accessRequests, asked) << "no accessibility detour";
    EXPECT_TRUE(workspace.started.empty());
    // The custom keybinding's command is the program path given above plus " toggle", stored as a
    // quoted gsettings string.
    EXPECT_EQ(gsettings.values[test::ScriptedGsettings::entry(
                  "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
                  "quorvane-toggle/",
                  "command")],
              "'/opt/quorvane/quorvane toggle'");

    // The user removes the shortcut in GNOME's settings: the poll notices.
    gsettings.values[test::ScriptedGsettings::kList] = "@as []";
    queue.advance(MainWindowController::permissionPollInterval);
    EXPECT_EQ(rowText(Kind::hotkeys), "Inactive");

    // A refused write is reported with what refused it.
    gsettings.failSetOf = "custom-keybindings";
    ASSERT_TRUE(click(row(Kind::hotkeys).button));
    EXPECT_EQ(rowText(Kind::hotkeys), "Inactive");
    EXPECT_TRUE(status().startsWith("Could not add the shortcuts: gsettings set"))
        << status().toStdString();
    EXPECT_TRUE(status().contains("refused")) << status().toStdString();
}

// Given a way to run work elsewhere (the app's background thread), the poll never runs
// gsettings itself: the row shows the last reading, one reading runs at a time, and its
// answer comes back through the main queue.
TEST_F(MainWindowPermissionsTest, TheDesktopShortcutsAreReadAwayFromTheMainThread) {
    keyEvents.mayFilter = false;
    test::ScriptedProcessRunner runner;
    test::ScriptedGsettings gsettings(runner);
    DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", "/opt/quorvane/quorvane");
    // The shortcuts are installed first so that a reading finds them. The install's own gsettings
    // calls are then cleared, so the later checks count reads only.
    ASSERT_TRUE(shortcuts.installOnGnome().ok);
    runner.calls.clear();
    attachHotkeys();
    std::vector<std::function<void()>> elsewhere;
    window->desktopShortcuts = &shortcuts;
    // Work sent to the background is stored, not run, so the test decides when each reading runs
    // and can see what happens before that.
    window->runInBackground = [&](std::function<void()> work) {
        elsewhere.push_back(std::move(work));
    };

    window->refreshPermissions();
    EXPECT_TRUE(runner.calls.isEmpty()) << "gsettings ran on the main thread";
    EXPECT_EQ(rowText(Kind::hotkeys), "Inactive") << "nothing read yet";
    // After the direct refresh and one poll tick, exactly one reading waits.
    queue.advance(MainWindowController::permissionPollInterval);
    ASSERT_EQ(elsewhere.size(), 1u) << "one reading at a time";

    // Running the reading calls gsettings, but the row changes only once its answer has gone
    // through the main queue.
    elsewhere.front()();
    EXPECT_FALSE(runner.calls.isEmpty());
    EXPECT_EQ(rowText(Kind::hotkeys), "Inactive") << "the answer waits for the main queue";
    queue.runPending();
    EXPECT_EQ(rowText(Kind::hotkeys), "Active");

    // The user removes the shortcut: the next poll's reading notices.
    gsettings.values[test::ScriptedGsettings::kList] = "@as []";
    // The first reading has finished, so the next tick queues a second reading, which finds the
    // emptied list.
    queue.advance(MainWindowController::permissionPollInterval);
    ASSERT_EQ(elsewhere.size(), 2u);
    elsewhere.back()();
    queue.runPending();
    EXPECT_EQ(rowText(Kind::hotkeys), "Inactive");
}

// With key grabs the desktop's shortcuts are not asked.
TEST_F(MainWindowPermissionsTest, WithKeyGrabsTheDesktopShortcutsAreNotRead) {
    test::ScriptedProcessRunner runner;
    test::ScriptedGsettings gsettings(runner);
    DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", "/opt/quorvane/quorvane");
    // installFails leaves filtering granted but makes the grab fail. The hotkeys row is then
    // handled through the manager, and the desktop shortcuts are never consulted.
    keyEvents.installFails = true;
    attachHotkeys();
    window->desktopShortcuts = &shortcuts;
    window->refreshPermissions();
    ASSERT_TRUE(click(row(Kind::hotkeys).button));
    // No gsettings call was made, either by the refresh or by the click.
    EXPECT_TRUE(runner.calls.isEmpty());
    EXPECT_EQ(rowText(Kind::hotkeys), "Inactive");
}

TEST_F(MainWindowPermissionsTest, FixRestartsTheGrabsAndReportsTheOutcome) {
    keyEvents.installFails = true;
    attachHotkeys();
    window->refreshPermissions();
    EXPECT_EQ(rowText(Kind::accessibility), "Granted");
    EXPECT_EQ(rowText(Kind::hotkeys), "Inactive");

    // While the grab keeps failing the click reports a try in yellow, worded for the program-grabs
    // route.
    ASSERT_TRUE(click(row(Kind::hotkeys).button)); // still failing
    EXPECT_EQ(status(), "Tried to restart hotkeys. If still inactive, another program holds the "
                        "keys: free them there.");
    EXPECT_TRUE(test::sameColor(statusColor(), c::systemYellow()));

    keyEvents.installFails = false;
    // Once the grab succeeds, the same click leaves the filter active, the row Active with its
    // button disabled, and a green status.
    ASSERT_TRUE(click(row(Kind::hotkeys).button));
    EXPECT_TRUE(hotkeys->filterActive());
    EXPECT_EQ(rowText(Kind::hotkeys), "Active");
    EXPECT_FALSE(buttonEnabled(Kind::hotkeys));
    EXPECT_EQ(status(), "Hotkeys are active.");
    EXPECT_TRUE(test::sameColor(statusColor(), c::systemGreen()));
}

TEST_F(MainWindowPermissionsTest, FixWithoutAHotkeyManagerSaysItTried) {
    // The fixture window has no hotkey manager, so the click can only report the try and the row
    // stays Inactive.
    ASSERT_TRUE(click(row(Kind::hotkeys).button));
    EXPECT_EQ(rowText(Kind::hotkeys), "Inactive");
    EXPECT_EQ(status(), "Tried to restart hotkeys. If still inactive, another program holds the "
                        "keys: free them there.");
}

TEST_F(MainWindowPermissionsTest, ThePollLivesAsLongAsTheWindow) {
    // One repeating task is the poll. Closing only hides the window and the poll keeps running;
    // destroying the controller cancels it.
    EXPECT_EQ(queue.activeRepeatingCount(), 1);
    window->window()->close(); // hidden, still polling
    queue.advance(2.0);
    EXPECT_EQ(queue.activeRepeatingCount(), 1);
    window.reset();
    EXPECT_EQ(queue.activeRepeatingCount(), 0);
}

TEST(ShortcutDesktopTest, ToldFromTheSessionsEnvironment) {
    struct Row {
        const char* variable;
        const char* value;
        ShortcutDesktop desktop;
    };
    // SWAYSOCK and HYPRLAND_INSTANCE_SIGNATURE identify the desktop on their own.
    // XDG_CURRENT_DESKTOP is matched as a colon-separated list, so "ubuntu:GNOME" reads as GNOME,
    // while an unknown or empty value gives other.
    const Row rows[] = {
        {"SWAYSOCK", "/run/user/1000/sway-ipc.sock", ShortcutDesktop::sway},
        {"HYPRLAND_INSTANCE_SIGNATURE", "v0.34_1700000000", ShortcutDesktop::hyprland},
        {"XDG_CURRENT_DESKTOP", "sway", ShortcutDesktop::sway},
        {"XDG_CURRENT_DESKTOP", "Hyprland", ShortcutDesktop::hyprland},
        {"XDG_CURRENT_DESKTOP", "KDE", ShortcutDesktop::plasma},
        {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME", ShortcutDesktop::gnome},
        {"XDG_CURRENT_DESKTOP", "XFCE", ShortcutDesktop::other},
        {"XDG_CURRENT_DESKTOP", "", ShortcutDesktop::other},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.variable) + "=" + r.value);
        // A default QProcessEnvironment is empty, so each row's variable is the only one set.
        QProcessEnvironment env;
        env.insert(r.variable, r.value);
        EXPECT_EQ(shortcutDesktopFrom(env), r.desktop);
    }
    // Every desktop's advice names the command or the lines that make the binding.
    for (ShortcutDesktop d :
         {ShortcutDesktop::sway, ShortcutDesktop::hyprland, ShortcutDesktop::plasma,
          ShortcutDesktop::gnome, ShortcutDesktop::other})
        EXPECT_TRUE(hotkeyBindingAdvice(d).contains("quorvane ")) << int(d);
}
