// The target window under a real headless KWin: the Wayland workspace reads KWin's window list
// (Plasma's window management), names the active window by its app id and activates a window
// by the id it gave it.
#include "KWinTestServer.h"
#include "TargetWindow.h"
#include "WaitUntil.h"
#include "platform/linux/kde/KWinWindowList.h"
#include "platform/linux/wayland/WaylandWorkspace.h"

#include <gtest/gtest.h>
#include <memory>

using namespace quorvane;
using test::KWinTestServer;
using test::TargetWindow;
using test::waitUntil;

namespace {

QString frontAppId(Workspace& workspace) {
    const auto front = workspace.frontmostApplication();
    return front ? front->bundleIdentifier : QStringLiteral("(none)");
}

} // namespace

TEST(KWinWindowList, TheFrontWindowFollowsKWinsFocusAndActivatesByItsId) {
    if (!KWinTestServer::isInstalled())
        GTEST_SKIP() << "needs kwin_wayland (package kwin-wayland)";
    KWinTestServer kwin; // every client may read the window list, as if its entry asked
    ASSERT_TRUE(kwin.isRunning()) << kwin.errorText().toStdString();
    qputenv("WAYLAND_DISPLAY", kwin.socketName().toUtf8());
    qputenv("QT_QPA_PLATFORM", "wayland");
    struct Unset {
        ~Unset() {
            qunsetenv("WAYLAND_DISPLAY");
            qunsetenv("QT_QPA_PLATFORM");
        }
    } unset;
    const QString one = QStringLiteral("quorvane_window_one");
    const QString two = QStringLiteral("quorvane_window_two");
    TargetWindow windowOne;
    auto windowTwo = std::make_unique<TargetWindow>();
    ASSERT_TRUE(windowOne.start({QStringLiteral("--app-id"), one}));
    ASSERT_TRUE(windowTwo->start({QStringLiteral("--app-id"), two}));

    auto windows = KWinWindowList::connect();
    ASSERT_NE(windows, nullptr);
    WaylandWorkspace workspace(std::move(windows));

    // The window opened last has the focus.
    auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, two);
    EXPECT_EQ(front->localizedName, two);
    EXPECT_NE(front->windowIdentifier, 0u);
    const RunningApplication second = *front;

    // KWin's script may come too early for a busy KWin (the window not yet known to scripts):
    // asked again a few times.
    bool switched = false;
    for (int attempt = 0; attempt < 4 && !switched; ++attempt) {
        ASSERT_TRUE(kwin.activateWindow(QStringLiteral("test target ") + one));
        switched = waitUntil([&] { return frontAppId(workspace) == one; }, 2500);
    }
    ASSERT_TRUE(switched) << qPrintable(frontAppId(workspace));
    front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    const RunningApplication first = *front;
    EXPECT_NE(first.windowIdentifier, second.windowIdentifier);

    EXPECT_TRUE(workspace.activate(second));
    EXPECT_TRUE(waitUntil([&] { return frontAppId(workspace) == two; }, 5000))
        << qPrintable(frontAppId(workspace));
    EXPECT_TRUE(workspace.activate(first));
    EXPECT_TRUE(waitUntil([&] { return frontAppId(workspace) == one; }, 5000))
        << qPrintable(frontAppId(workspace));

    // An id with another app id (one of our own windows, say) is no window of the list.
    RunningApplication mismatched = first;
    mismatched.bundleIdentifier = two;
    EXPECT_FALSE(workspace.activate(mismatched));

    // A window that has closed cannot be activated.
    windowTwo.reset();
    EXPECT_TRUE(waitUntil([&] { return !workspace.activate(second); }, 5000));
    EXPECT_EQ(frontAppId(workspace), one);
}
