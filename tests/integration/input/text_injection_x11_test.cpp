// Pasting into another process's window on a real X server, with the real clipboard.
#include "TargetWindow.h"
#include "WaitUntil.h"
#include "input/TextInjector.h"
#include "platform/linux/qt/QtMainQueue.h"
#include "platform/linux/x11/X11KeyEvents.h"
#include "platform/linux/x11/X11Pasteboard.h"
#include "platform/linux/x11/X11Workspace.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace quorvane;
using test::waitUntil;
using test::xdotool;

namespace {

// Keycodes that are down on the server right now.
QList<int> keysDown() {
    // XQueryKeymap fills 32 bytes with one bit per keycode from 0 to 255, read on a connection of
    // its own; keycode 50, for example, is bit 2 of byte 6.
    Display* display = XOpenDisplay(nullptr);
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XCloseDisplay(display);
    QList<int> down;
    // Starting at 8 follows the X protocol, where keycodes lie in 8 to 255, so the lower bits are
    // never looked at.
    for (int code = 8; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8)))
            down << code;
    return down;
}

class X11TextInjection : public testing::Test {
protected:
    // A skip from SetUp skips the test body, and TearDown still runs; the target window is started
    // before the workspace and key objects are built.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X11 display (run under scripts/test-env)";
        ASSERT_TRUE(target.start());
        workspace = std::make_unique<X11Workspace>();
        keys = std::make_unique<X11KeyEvents>();
    }
    // Releases the Shift that the paste test presses, so a failed assertion after its keydown does
    // not leave Shift held for the tests that follow.
    void TearDown() override { xdotool({"keyup", "shift"}); }

    test::TargetWindow target;
    QtMainQueue queue;
    X11Pasteboard pasteboard;
    std::unique_ptr<X11Workspace> workspace;
    std::unique_ptr<X11KeyEvents> keys;
};

TEST_F(X11TextInjection, FrontmostApplicationIsTheFocusedWindowsProcess) {
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->windowIdentifier, target.windowId);
    EXPECT_EQ(front->processIdentifier, target.pid);
    EXPECT_FALSE(front->bundleIdentifier.isEmpty());

    // A request whose only set field is a window id that no window has must report failure rather
    // than activate anything.
    EXPECT_FALSE(workspace->activate({0, "", "", 0x7fffff0})) << "no such window";
}

TEST_F(X11TextInjection, InjectPastesIntoTheTargetAndRestoresTheClipboard) {
    ASSERT_EQ(target.ask("set-clipboard earlier text", "clipboard-set"), "clipboard-set");
    const auto editor = workspace->frontmostApplication();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->windowIdentifier, target.windowId);

    // The user moves on to one of our windows; the paste must bring the editor back.
    QLineEdit own;
    own.show();
    // Moves focus from the target to this process's own line edit; the wait allows up to 3000 ms
    // for the window manager to make it active.
    ASSERT_TRUE(workspace->activate({0, "", "", own.winId()}));
    ASSERT_TRUE(waitUntil([&] { return own.isActiveWindow(); }, 3000));
    // A modifier still held from the hotkey must not turn Ctrl+V into something else.
    ASSERT_TRUE(xdotool({"keydown", "shift"}));

    const int from = int(target.lines().size());
    QElapsedTimer clock;
    clock.start();
    TextInjector::inject("hello world", editor, {queue, pasteboard, *workspace, *keys});
    // inject is expected to hand its work to the queue and return within 200 ms, so the paste
    // itself happens later.
    EXPECT_LT(clock.elapsed(), 200) << "inject returns at once";

    ASSERT_GE(target.waitForLine("text hello world", from, 3000), 0)
        << target.lines().mid(from).join(" | ").toStdString();
    const qint64 pastedAt = clock.elapsed();
    // The text must reach the target no sooner than 250 ms after the call.
    EXPECT_GE(pastedAt, 250);
    EXPECT_TRUE(own.text().isEmpty());
    EXPECT_TRUE(keysDown().isEmpty()) << "no key is left pressed";
    // The clipboard is checked for the injected text only within the first 900 ms, since after
    // that it may already have been put back.
    if (clock.elapsed() < 900) {
        EXPECT_EQ(target.ask("clipboard?", "clipboard "), "clipboard hello world");
    }

    // The result of the wait is ignored: it only lets the clock pass 1250 ms, by which time the
    // earlier clipboard text must be back.
    waitUntil([&] { return clock.elapsed() >= 1250; }, 2000);
    EXPECT_EQ(target.ask("clipboard?", "clipboard "), "clipboard earlier text");
    // Exactly one "text " line means the words arrived as one paste and not as separately typed
    // characters.
    EXPECT_EQ(target.lines().mid(from).filter("text ").size(), 1)
        << "one paste, nothing typed: " << target.lines().mid(from).join(" | ").toStdString();
}

TEST(X11WithoutDisplay, ReportsNoAccessAndNothingCrashes) {
    const QByteArray display = qgetenv("DISPLAY");
    // DISPLAY is saved and removed so every X11 object below sees no server; the inner scope
    // destroys them before the variable is restored.
    qunsetenv("DISPLAY");
    {
        X11KeyEvents keys;
        EXPECT_FALSE(keys.mayFilterAndPostKeys());
        auto result = keys.installFilter({{KEY_SPACE, Modifier::super}}, nullptr, nullptr, nullptr);
        EXPECT_FALSE(result.filter);
        EXPECT_FALSE(result.problems.isEmpty());
        EXPECT_FALSE(keys.addGlobalMonitor([](const KeyDown&) {}));
        EXPECT_FALSE(keys.postKeyPair(KEY_V, Modifier::ctrl));
        X11Workspace workspace;
        EXPECT_FALSE(workspace.frontmostApplication());
        EXPECT_FALSE(workspace.activate({1, "x", "x", 42}));
    }
    // qgetenv gives an empty value both for an unset and for an empty DISPLAY, so in either case
    // it stays unset afterwards.
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

} // namespace
