// The first-run window on the doubles and virtual time: its pages and dots, the chevron wave,
// the permission rows and their poll, the move with its relaunch, and the close that completes.
#include "FakeAuthorization.h"
#include "FakeKeyEvents.h"
#include "FakeMainQueue.h"
#include "FakePaths.h"
#include "FakeScreens.h"
#include "FakeSpeechRecognizer.h"
#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/SymbolView.h"
#include "models/ModelPreferences.h"
#include "models/ModelStorage.h"
#include "onboarding/OnboardingWindowController.h"
#include "ui/Animator.h"
#include "ui/Colors.h"
#include "ui/MainButton.h"
#include "ui/RoundedBackground.h"
#include "ui/ViewFrames.h"
#include "widgets/UserPointer.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

using namespace quorvane;
namespace c = ui::colors;

namespace {

// Builds the onboarding controller on test doubles, with an install step that blocks until the
// test releases it, so a test can look at the window while the move is still running.
class OnboardingTest : public testing::Test {
protected:
    ~OnboardingTest() override {
        letCopyEnd(); // a copy still waiting ends before the controller goes
        controller.reset();
    }
    // needsMove decides whether a move page comes first; each call replaces any previous
    // controller.
    OnboardingWindowController& make(bool needsMove) {
        OnboardingWindowController::Services services{
            queue,
            defaults,
            authorization,
            keyEvents,
            workspace,
            screens,
            [this](QString* error) {
                ++installs;
                // gate is a shared_future, so once released it stays ready and any later copy,
                // such as a retry, passes at once.
                gate.wait();
                if (!installSucceeds)
                    *error = "cannot create /home/u/.local/opt/.quorvane-new-X: Read-only";
                return installSucceeds.load();
            },
            "/home/u/.local/opt/quorvane/bin/quorvane",
            "/home/u/.local/opt"};
        // The two paths after the install step are the program's installed path and the folder a
        // failed move opens.
        controller = std::make_unique<OnboardingWindowController>(services, animator, needsMove);
        // Counted so tests can check that completing and quitting each happen once, or not at all.
        controller->onComplete = [this] { ++completions; };
        controller->onQuit = [this] { ++quits; };
        return *controller;
    }
    // Lets the copy finish and its answer reach the main queue.
    void letCopyEnd() {
        // exchange lets only the first call set the promise, since a second set_value on a
        // std::promise would throw.
        if (!released.exchange(true))
            release.set_value();
    }
    void finishCopy() {
        letCopyEnd();
        // Pumps the main queue until the status no longer ends with the ellipsis of the Moving
        // text, that is, until the copy's answer has been shown.
        ASSERT_TRUE(queue.pumpUntil(
            [&] { return !controller->moveStatusLabel()->text().endsWith(QChar(0x2026)); }));
    }
    static double alpha(QWidget* view) {
        // A view without an opacity effect has never been faded, so it counts as fully opaque.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    }
    std::vector<int> visiblePages() const {
        std::vector<int> visible;
        // isVisibleTo is judged against the window, so pages can be checked before the window
        // itself is shown.
        for (int i = 0; i < controller->pages().size(); ++i)
            if (controller->pages()[i]->isVisibleTo(controller->window()))
                visible.push_back(i);
        return visible;
    }
    QColor dotColor(int i) const { return controller->pageDots()[i]->fillColor(); }
    // Clicks a control where it shows in the window, as the user does; shows the window first.
    testing::AssertionResult click(QWidget* control) {
        // clickAsUser presses where the control appears in the window, which needs the window to
        // be shown.
        if (!controller->window()->isVisible())
            controller->window()->show();
        return test::clickAsUser(control);
    }
    // The current page's main button.
    MainButton* next() { return controller->mainButton(controller->currentPage()); }

    test::FakeMainQueue queue;
    test::MemoryUserDefaults defaults;
    test::FakeAuthorization authorization;
    test::FakeKeyEvents keyEvents;
    test::FakeWorkspace workspace;
    test::FakeScreens screens = test::FakeScreens::single();
    // An animator in instant mode: tests set onInstantAnimation to see each animation's key,
    // length and easing, and to drive its step.
    ui::Animator animator{ui::Animator::Instant};
    // release and gate hold the install step, and released records whether release has been set.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> released{false};
    std::atomic<int> installs{0};
    std::atomic<bool> installSucceeds{true};
    int completions = 0;
    int quits = 0;
    std::unique_ptr<OnboardingWindowController> controller;
};

} // namespace

// Runs the same checks for both page layouts: three pages with permissions at index 1, or four
// with the move page first and permissions at index 2.
TEST_F(OnboardingTest, PagesAndDotsWithAndWithoutTheMovePage) {
    struct Row {
        bool needsMove;
        int pages;
        int permissionsPage;
        std::vector<double> dotX;
    } rows[] = {
        // (520 - (7n + 10(n - 1))) / 2 + 17i
        {false, 3, 1, {239.5, 256.5, 273.5}},
        {true, 4, 2, {231, 248, 265, 282}},
    };
    // Dot x follows the formula above: for n = 3 the dots and gaps span 7 x 3 + 10 x 2 = 41, so
    // the first sits at (520 - 41) / 2 = 239.5; for n = 4 they span 58 and start at 231, and each
    // next dot sits 17 further on.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.needsMove ? "with the move page" : "without");
        OnboardingWindowController& o = make(r.needsMove);
        ASSERT_EQ(o.pages().size(), r.pages);
        ASSERT_EQ(o.pageDots().size(), r.pages);
        EXPECT_EQ(o.permissionsPageIndex(), r.permissionsPage);
        for (int i = 0; i < r.pages; ++i) {
            const Rect frame = ui::viewFrame(o.pageDots()[i]);
            EXPECT_DOUBLE_EQ(frame.x, r.dotX[size_t(i)]) << "dot " << i;
            EXPECT_DOUBLE_EQ(frame.y, 48);
            EXPECT_DOUBLE_EQ(frame.width, 7);
        }
        // Only page 0 shows at first; its dot is accent and the others are white at 0.15.
        EXPECT_EQ(visiblePages(), std::vector<int>{0});
        EXPECT_EQ(dotColor(0), c::accent());
        EXPECT_EQ(dotColor(1), c::white(0.15));
        // Every "next" goes one page on, and the poll runs exactly on the permissions page.
        for (int page = 1; page < r.pages; ++page) {
            // The move page is left by "Not Now"; the others by their main button.
            ASSERT_TRUE(click(page == 1 && r.needsMove ? o.notNowButton() : next()));
            EXPECT_EQ(o.currentPage(), page);
            EXPECT_EQ(visiblePages(), std::vector<int>{page});
            EXPECT_EQ(dotColor(page), c::accent());
            EXPECT_EQ(dotColor(page - 1), c::white(0.15));
            // The poll runs only on the permissions page: page 1 without the move page, page 2
            // with it.
            EXPECT_EQ(o.isPermissionPollRunning(), page == r.permissionsPage) << "page " << page;
        }
        o.nextPage(); // beyond the last page: nothing changes
        EXPECT_EQ(o.currentPage(), r.pages - 1);
        EXPECT_EQ(visiblePages(), std::vector<int>{r.pages - 1});
        // Dropped before the next row builds its own controller.
        controller.reset();
    }
}

TEST_F(OnboardingTest, AnIndexOutOfRangeChangesNothing) {
    OnboardingWindowController& o = make(false);
    // The second argument asks for the fade; false shows page 1 at once and starts its poll.
    o.showPage(1, false);
    ASSERT_TRUE(o.isPermissionPollRunning());
    // -1, 3 (the page count without the move page) and 99 all fall outside 0 to 2, and each leaves
    // the page, dot and poll as they were.
    for (int index : {-1, 3, 99}) {
        o.showPage(index, true);
        EXPECT_EQ(o.currentPage(), 1) << index;
        EXPECT_EQ(visiblePages(), std::vector<int>{1});
        EXPECT_EQ(dotColor(1), c::accent());
        EXPECT_TRUE(o.isPermissionPollRunning());
    }
}

TEST_F(OnboardingTest, PagesCrossFadeOverAThirdOfASecond) {
    std::vector<std::pair<QByteArray, double>> fades;
    std::vector<std::pair<double, double>> midway; // old page, new page at half time
    animator.onInstantAnimation = [&](const QByteArray& key, double seconds, ui::Easing easing,
                                      const std::function<void(double)>& step) {
        EXPECT_EQ(easing, ui::Easing::easeInEaseOut);
        fades.emplace_back(key, seconds);
        step(0.5);
        EXPECT_EQ(visiblePages(), (std::vector<int>{0, 1})) << "both show during the fade";
        midway.emplace_back(alpha(controller->pages()[0]), alpha(controller->pages()[1]));
    };
    OnboardingWindowController& o = make(false);
    EXPECT_TRUE(fades.empty()) << "page 0 shows without animation";
    ASSERT_TRUE(click(next()));
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(fades[0], (std::pair<QByteArray, double>{"fade", 0.3}));
    // At half time both pages show, each at alpha 0.5: a cross-fade, not one page after the other.
    EXPECT_DOUBLE_EQ(midway[0].first, 0.5);
    EXPECT_DOUBLE_EQ(midway[0].second, 0.5);
    EXPECT_EQ(visiblePages(), std::vector<int>{1});
    // After the fade only the new page shows, and the old page's alpha is back at 1, so a later
    // return starts opaque.
    EXPECT_EQ(alpha(o.pages()[1]), 1.0);
    EXPECT_EQ(alpha(o.pages()[0]), 1.0) << "the hidden page's alpha is reset";
    // Showing the current page again runs no animation, even with the fade asked for.
    o.showPage(1, true);
    EXPECT_EQ(fades.size(), 1u) << "the page already shown does not fade";
}

TEST_F(OnboardingTest, ChevronWaveTable) {
    // What the three chevrons show at each tick: a brightness that passes from left to right,
    // one chevron a tick, and comes round again every six ticks.
    const double seen[8][3] = {
        {0.1, 0.2, 0.4}, {0.45, 0.1, 0.2}, {0.9, 0.45, 0.1}, {0.6, 0.9, 0.45},
        {0.4, 0.6, 0.9}, {0.2, 0.4, 0.6},  {0.1, 0.2, 0.4},  {0.45, 0.1, 0.2},
    };
    // chevronOpacity is a static function of the tick and chevron index alone, so the table is
    // checked without a window.
    for (int tick = 0; tick < 8; ++tick)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(OnboardingWindowController::chevronOpacity(tick, i), seen[tick][i], 1e-9)
                << "tick " << tick << " chevron " << i;

    OnboardingWindowController& o = make(true);
    ASSERT_EQ(o.chevrons().size(), 3);
    // With the move page first, the wave runs from construction.
    EXPECT_TRUE(o.isChevronAnimationRunning());
    EXPECT_EQ(o.chevrons()[0]->opacity(), 0) << "nothing before the first tick";
    for (int tick = 0; tick < 8; ++tick) {
        // There is one tick every 0.18 s, the first 0.18 s after the start, so tick k is seen
        // after (k + 1) x 0.18 s.
        queue.advance(0.18);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(o.chevrons()[i]->opacity(), seen[tick][i], 1e-9)
                << "tick " << tick << " chevron " << i;
    }
}

TEST_F(OnboardingTest, LeavingTheMovePageStopsTheChevronsAndReturningRestartsThem) {
    OnboardingWindowController& o = make(true);
    // Three ticks in, so the stop has something to reset.
    queue.advance(0.18 * 3);
    ASSERT_GT(o.chevrons()[0]->opacity(), 0);
    ASSERT_TRUE(click(o.notNowButton()));
    EXPECT_EQ(o.currentPage(), 1);
    EXPECT_FALSE(o.isChevronAnimationRunning());
    // Stopping clears every chevron to 0 at once instead of leaving the last tick's values.
    for (ChevronView* chevron : o.chevrons())
        EXPECT_EQ(chevron->opacity(), 0);
    queue.advance(1);
    EXPECT_EQ(o.chevrons()[0]->opacity(), 0) << "no tick after the stop";
    o.showPage(0, true);
    EXPECT_TRUE(o.isChevronAnimationRunning());
    queue.advance(0.18);
    EXPECT_NEAR(o.chevrons()[0]->opacity(), 0.1, 1e-9) << "the wave starts again at tick 0";
}

TEST_F(OnboardingTest, PermissionRowsFollowTheReadingsAndThePollRunsOnlyOnTheirPage) {
    // Rows 0, 1 and 2 are the microphone, speech and accessibility; here accessibility follows
    // keyEvents.mayFilter.
    authorization.microphone = AuthorizationStatus::authorized;
    authorization.speech = AuthorizationStatus::denied;
    keyEvents.mayFilter = false;
    OnboardingWindowController& o = make(false);
    ASSERT_TRUE(click(next()));
    // Read as soon as the page shows, not at the first tick.
    EXPECT_EQ(o.permissionRow(0).button->text(), "Granted");
    EXPECT_FALSE(o.permissionRow(0).button->isEnabled());
    EXPECT_EQ(o.permissionRow(0).dot->fillColor(), c::systemGreen());
    EXPECT_EQ(o.permissionRow(0).button->look().tint, c::systemGreen());
    // A missing permission shows an enabled Grant with an accent tint and a white 0.2 dot; a
    // granted one shows a disabled Granted in green.
    for (int row : {1, 2}) {
        EXPECT_EQ(o.permissionRow(row).button->text(), "Grant") << row;
        EXPECT_TRUE(o.permissionRow(row).button->isEnabled());
        EXPECT_EQ(o.permissionRow(row).dot->fillColor(), c::white(0.2));
        EXPECT_EQ(o.permissionRow(row).button->look().tint, c::accent());
    }
    // A microphone that went away reads as missing, as in the main window.
    authorization.microphone = AuthorizationStatus::restricted;
    keyEvents.mayFilter = true;
    // The poll reads once a second: 0.9 s leaves the old readings, and 1.0 s picks up both
    // changes.
    queue.advance(0.9);
    EXPECT_EQ(o.permissionRow(0).button->text(), "Granted") << "not before the 1 s tick";
    queue.advance(0.1);
    EXPECT_EQ(o.permissionRow(0).button->text(), "Grant");
    EXPECT_EQ(o.permissionRow(2).button->text(), "Granted");

    ASSERT_TRUE(click(next()));
    // Going on to page 2 stops the poll, so the change to mayFilter below goes unseen until the
    // page shows again.
    EXPECT_FALSE(o.isPermissionPollRunning());
    keyEvents.mayFilter = false;
    queue.advance(3);
    EXPECT_EQ(o.permissionRow(2).button->text(), "Granted") << "no reading off the page";
    o.showPage(1, false);
    EXPECT_EQ(o.permissionRow(2).button->text(), "Grant") << "an immediate refresh on return";
}

TEST_F(OnboardingTest, GrantAsksWhenUndecidedAndRefreshesWithTheAnswer) {
    authorization.microphone = AuthorizationStatus::notDetermined;
    keyEvents.mayFilter = false;
    OnboardingWindowController& o = make(false);
    ASSERT_TRUE(click(next()));
    // An undecided microphone makes Grant send one request; the answer comes back through the main
    // queue, hence the pump until the row reads Granted.
    ASSERT_TRUE(click(o.permissionRow(0).button));
    EXPECT_EQ(authorization.microphoneRequests(), 1);
    ASSERT_TRUE(authorization.answerMicrophone(true)); // from another thread
    ASSERT_TRUE(queue.pumpUntil([&] { return o.permissionRow(0).button->text() == "Granted"; }));
    // Accessibility, still missing, asks for key access when pressed.
    ASSERT_TRUE(click(o.permissionRow(2).button));
    EXPECT_EQ(keyEvents.accessRequests, 1);
}

TEST_F(OnboardingTest, ClosingByAnyMeansCompletesOnce) {
    struct Row {
        const char* how;
        bool needsMove;
        int page;
        bool byFinish;
    } rows[] = {
        {"title bar on the move page", true, 0, false},
        {"title bar on the permissions page", false, 1, false},
        {"Start Using Quorvane", false, 2, true},
    };
    // Each row closes a fresh controller in a different way: the title bar on the move page, the
    // title bar on the permissions page while its poll runs, or the finish button on the last
    // page.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.how);
        // Cleared first so the check below sees the write this row's close makes.
        defaults.setBool("onboardingComplete", false);
        completions = 0;
        OnboardingWindowController& o = make(r.needsMove);
        o.show();
        o.showPage(r.page, false);
        if (r.byFinish)
            ASSERT_TRUE(click(next()));
        else
            o.window()->close();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(defaults.boolForKey("onboardingComplete"), std::optional<bool>(true));
        // The close also stops the poll and the chevrons, whichever page it came from.
        EXPECT_FALSE(o.isPermissionPollRunning());
        EXPECT_FALSE(o.isChevronAnimationRunning());
        o.window()->show();
        o.window()->close(); // a second close
        EXPECT_EQ(completions, 1) << "onComplete runs at most once";
        controller.reset();
    }
    completions = 0;
    make(false).show();
    controller.reset();
    EXPECT_EQ(completions, 0) << "dropping the controller (quitting) is no close";
}

TEST_F(OnboardingTest, ASecondMovePressIsIgnoredAndSuccessOffersTheRelaunch) {
    OnboardingWindowController& o = make(true);
    // The second press comes while the copy is still held at the gate.
    ASSERT_TRUE(click(o.moveButton()));
    ASSERT_TRUE(click(o.moveButton()));
    EXPECT_TRUE(o.isMovingToApplications());
    EXPECT_EQ(o.moveStatusLabel()->text(), QString("Moving…"));
    EXPECT_TRUE(o.moveStatusLabel()->isVisibleTo(o.window()));
    EXPECT_DOUBLE_EQ(alpha(o.moveButton()), 0.5);
    // Releasing the gate lets the one copy finish; its success reaches the window through the main
    // queue.
    finishCopy();
    EXPECT_EQ(installs.load(), 1) << "the second press started no copy";
    EXPECT_EQ(o.moveStatusLabel()->text(), "Moved successfully!");
    EXPECT_EQ(o.moveStatusLabel()->palette().color(QPalette::WindowText), c::systemGreen());
    // On success the move button goes and a relaunch button is created in its place; the chevrons
    // stop along with it.
    EXPECT_FALSE(o.moveButton()->isVisibleTo(o.window()));
    ASSERT_NE(o.relaunchButton(), nullptr);
    EXPECT_EQ(o.relaunchButton()->text(), "Relaunch Quorvane");
    EXPECT_TRUE(o.relaunchButton()->isVisibleTo(o.window()));
    EXPECT_FALSE(o.isChevronAnimationRunning());
    // Calling the move directly after a success starts nothing; runPending flushes anything it
    // might have queued before installs is read.
    o.doMoveToApplications();
    queue.runPending();
    EXPECT_EQ(installs.load(), 1) << "a finished move cannot start again";

    // The relaunch starts the program only if the workspace knows its installed path, and it
    // passes --after-relaunch.
    workspace.installedPrograms << "/home/u/.local/opt/quorvane/bin/quorvane";
    ASSERT_TRUE(click(o.relaunchButton()));
    ASSERT_EQ(workspace.started.size(), 1u);
    EXPECT_EQ(workspace.started[0],
              (QStringList{"/home/u/.local/opt/quorvane/bin/quorvane", "--after-relaunch"}));
    // The quit comes 0.6 s after the start: not at 0.59 s, but at 0.60 s.
    queue.advance(0.59);
    EXPECT_EQ(quits, 0);
    queue.advance(0.01);
    EXPECT_EQ(quits, 1) << "0.6 s after the start";
    EXPECT_EQ(completions, 0) << "quitting to relaunch does not finish the onboarding";
}

TEST_F(OnboardingTest, AFailedMoveSaysSoInOrangeOpensTheFolderAndAllowsARetry) {
    installSucceeds = false;
    OnboardingWindowController& o = make(true);
    ASSERT_TRUE(click(o.moveButton()));
    // Once pumped, the failed copy's answer is shown, and the window offers the move again instead
    // of a relaunch.
    finishCopy();
    EXPECT_EQ(o.moveStatusLabel()->text(),
              "Couldn't move automatically. Install the quorvane package, or run cmake --install "
              "build --prefix ~/.local in the source folder.");
    EXPECT_EQ(o.moveStatusLabel()->palette().color(QPalette::WindowText), c::systemOrange());
    EXPECT_TRUE(o.moveButton()->isVisibleTo(o.window()));
    EXPECT_DOUBLE_EQ(alpha(o.moveButton()), 1.0);
    EXPECT_FALSE(o.isMovingToApplications());
    EXPECT_EQ(o.relaunchButton(), nullptr);
    // On failure the install folder given to make is opened for the user.
    ASSERT_EQ(workspace.opened.size(), 1u);
    EXPECT_EQ(workspace.opened[0], QUrl::fromLocalFile("/home/u/.local/opt"));
    // The gate stays released, so the retry's copy runs straight through; pumping waits for its
    // count.
    ASSERT_TRUE(click(o.moveButton()));
    ASSERT_TRUE(queue.pumpUntil([&] { return installs.load() == 2; })) << "a retry copies again";
}

TEST_F(OnboardingTest, ARelaunchThatCannotStartTheCopyDoesNotQuit) {
    OnboardingWindowController& o = make(true);
    ASSERT_TRUE(click(o.moveButton()));
    finishCopy();
    ASSERT_TRUE(click(o.relaunchButton())); // the workspace knows no such program
    // A full second passes the 0.6 s at which a started relaunch would quit.
    queue.advance(1);
    EXPECT_EQ(quits, 0);
}

// The rows show the main window's symbols for the same permissions: the waveform for speech and
// the raised hand for accessibility (they showed the history clock and the copy symbol).
TEST_F(OnboardingTest, PermissionRowsShowTheMainWindowsSymbols) {
    OnboardingWindowController& o = make(false);
    test::FakePaths paths;
    test::FakeSpeechRecognizerFactory recognizers;
    // The main window is built beside it, on its own storage and the same doubles, to compare the
    // same permission rows.
    ModelStorage storage(paths, &recognizers);
    MainWindowController main({queue, workspace, authorization, keyEvents, screens, storage},
                              animator, ModelPreferences::defaultModel());
    const PermissionKind kinds[3] = {PermissionKind::microphone, PermissionKind::speech,
                                     PermissionKind::accessibility};
    const MainSymbol expected[3] = {MainSymbol::microphone, MainSymbol::waveform, MainSymbol::hand};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(o.permissionRow(i).symbol, nullptr);
        EXPECT_EQ(o.permissionRow(i).symbol->symbol(), expected[i]);
        // Each onboarding row's symbol must equal the main window's row for the same kind, and be
        // tinted accent.
        EXPECT_EQ(o.permissionRow(i).symbol->symbol(), main.row(kinds[i]).symbol->symbol());
        EXPECT_EQ(o.permissionRow(i).symbol->tint(), c::accent());
    }
}

// The onboarding's Accessibility "Grant" asks as the main window does: where keys cannot be
// posted yet, for the portal's consent (GNOME), then the key access and the keyboard settings.
TEST_F(OnboardingTest, AccessibilityGrantAsksForThePortalsConsentLikeTheMainWindow) {
    // Neither filtering nor posting keys is possible yet, and the workspace knows the keyboard
    // settings program.
    keyEvents.mayFilter = false;
    keyEvents.mayPost = false;
    workspace.installedPrograms = {"gnome-control-center"};
    OnboardingWindowController& o = make(false);
    ASSERT_TRUE(click(next()));
    ASSERT_EQ(o.permissionRow(2).button->text(), "Grant");
    ASSERT_TRUE(click(o.permissionRow(2).button));
    // One press asks for the portal's posting session, asks for key access, and opens the keyboard
    // settings.
    EXPECT_EQ(keyEvents.postingPreparations, 1) << "the portal's session is asked for";
    EXPECT_EQ(keyEvents.accessRequests, 1);
    ASSERT_EQ(workspace.started.size(), 1u);
    EXPECT_EQ(workspace.started[0], QStringList({"gnome-control-center", "keyboard"}));

    keyEvents.mayPost = true; // the user agreed in the portal's dialog
    // With mayFilter still false, the row turns Granted at the next poll once posting is possible,
    // so posting alone counts for this row.
    queue.advance(OnboardingWindowController::permissionPollInterval);
    EXPECT_EQ(o.permissionRow(2).button->text(), "Granted");
}

// The keyboard alone goes through the pages: each page's main button has the focus when the page
// opens, and Return presses it.
TEST_F(OnboardingTest, EachPagesMainButtonHasTheFocusAndReturnPressesIt) {
    // A failing move keeps the window on page 0 after Return, so Tab can then reach Not Now.
    installSucceeds = false;
    OnboardingWindowController& o = make(true);
    o.show();
    QWidget* window = o.window();
    // Key clicks reach the focus widget only in an active window, so the test waits for activation
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto pressReturn = [&] { QTest::keyClick(window->windowHandle(), Qt::Key_Return); };
    EXPECT_EQ(window->focusWidget(), o.moveButton());
    // Return on the move page starts the move; a failed move leaves it there for a retry.
    pressReturn();
    finishCopy();
    EXPECT_EQ(installs.load(), 1);
    EXPECT_EQ(o.currentPage(), 0);
    // Tab reaches "Not Now"; Return there leaves the page.
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(window->focusWidget(), o.notNowButton());
    pressReturn();
    // The main buttons of pages 1 to 3, which follow the move page.
    const char* titles[] = {"Get Started", "Continue", "Start Using Quorvane"};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(titles[page - 1]);
        ASSERT_EQ(o.currentPage(), page);
        ASSERT_EQ(o.mainButton(page)->text(), titles[page - 1]);
        EXPECT_EQ(window->focusWidget(), o.mainButton(page));
        // Return on each page's focused main button goes on to the next page, and on the last page
        // finishes.
        pressReturn();
    }
    EXPECT_EQ(completions, 1) << "Return on the last page finishes";
    EXPECT_EQ(defaults.boolForKey("onboardingComplete"), std::optional<bool>(true));
}
