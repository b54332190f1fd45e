// Keys under a real headless KWin: fake-input keys posted by the Plasma binding reach a Qt text
// window of another process, and a hotkey pressed through fake-input reaches the program as a
// KWin global shortcut, swallowed before the window sees it.
#include "KWinTestServer.h"
#include "TargetWindow.h"
#include "WaitUntil.h"
#include "input/HotkeyManager.h"
#include "platform/linux/kde/KWinFakeInput.h"
#include "platform/linux/kde/KdeKeyEvents.h"
#include "platform/linux/wayland/WlClipboardPasteboard.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

using namespace quorvane;
using test::KWinTestServer;
using test::TargetWindow;
using test::waitUntil;

namespace {

// Builds the line the target window prints for a key event, so Qt::Key_V with ControlModifier (86
// and 67108864) gives "key 86 67108864". The "key 32 " filters further down match Space, which is
// 32.
QString keyLine(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return QStringLiteral("key %1 %2").arg(int(key)).arg(int(modifiers));
}

class KWinKeys : public testing::Test {
protected:
    // The order matters. The server must run before its socket name is exported, and both
    // variables must be set before TargetWindow starts its child process, which inherits them and
    // so opens on this KWin.
    void SetUp() override {
        if (!KWinTestServer::isInstalled())
            GTEST_SKIP() << "needs kwin_wayland (package kwin-wayland)";
        kwin = std::make_unique<KWinTestServer>();
        ASSERT_TRUE(kwin->isRunning()) << kwin->errorText().toStdString();
        qputenv("WAYLAND_DISPLAY", kwin->socketName().toUtf8());
        qputenv("QT_QPA_PLATFORM", "wayland");
        target = std::make_unique<TargetWindow>();
        ASSERT_TRUE(target->start()) << target->lines().join(QLatin1Char('\n')).toStdString();
        fakeInput = KWinFakeInput::connect();
        ASSERT_NE(fakeInput, nullptr);
    }
    // Runs in the reverse order of SetUp, so the fake-input client and the window close before the
    // compositor they are connected to.
    void TearDown() override {
        fakeInput.reset();
        target.reset();
        kwin.reset();
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("QT_QPA_PLATFORM");
    }

    std::unique_ptr<KWinTestServer> kwin;
    std::unique_ptr<TargetWindow> target;
    std::unique_ptr<KWinFakeInput> fakeInput;
};

TEST_F(KWinKeys, CtrlVPastesIntoTheFocusedWindowAndLeavesNoModifierHeld) {
    ASSERT_EQ(
        target->ask(QStringLiteral("set-clipboard go forward"), QStringLiteral("clipboard-set")),
        QStringLiteral("clipboard-set"));
    // Only lines after this index count, so output from the clipboard request cannot satisfy the
    // waits below.
    int from = int(target->lines().size());
    // postKeyPair presses Ctrl and V, then releases them. The Ctrl+V seen by the window pastes the
    // text that was just set.
    ASSERT_TRUE(fakeInput->postKeyPair(KEY_V, Modifier::ctrl));
    EXPECT_GE(target->waitForLine(keyLine(Qt::Key_V, Qt::ControlModifier), from), 0)
        << target->lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(target->waitForLine(QStringLiteral("text go forward"), from), 0)
        << target->lines().join(QLatin1Char('\n')).toStdString();

    // Ctrl went up with V: a plain key afterwards types its letter.
    from = int(target->lines().size());
    ASSERT_TRUE(fakeInput->postKeyPair(KEY_I, {}));
    EXPECT_GE(target->waitForLine(QStringLiteral("text go forwardi"), from), 0)
        << target->lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(KWinKeys, EveryModifierAskedForIsPressed) {
    const int from = int(target->lines().size());
    ASSERT_TRUE(
        fakeInput->postKeyPair(KEY_SPACE, Modifier::ctrl | Modifier::shift | Modifier::alt));
    EXPECT_GE(target->waitForLine(
                  keyLine(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier),
                  from),
              0)
        << target->lines().join(QLatin1Char('\n')).toStdString();
    // A key code the fake keyboard cannot send makes postKeyPair return false rather than post
    // nothing.
    EXPECT_FALSE(fakeInput->postKeyPair(12345, {})); // no such key here
}

TEST_F(KWinKeys, AHotkeyPressedOnTheKeyboardReachesTheProgramAsAShortcut) {
    // A fresh name per run, because connectToBus reuses an existing connection of the same name.
    // It is released at the end of the test.
    const QString busName = QStringLiteral("kwin-test-") + QUuid::createUuid().toString();
    QDBusConnection bus = QDBusConnection::connectToBus(kwin->busAddress(), busName);
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    {
        // The KdeKeyEvents lives only in this block, so its shortcuts exist only until the closing
        // brace.
        KdeKeyEvents events(bus, KWinFakeInput::connect());
        EXPECT_TRUE(events.mayFilterAndPostKeys());
        std::vector<KeyDown> pressed;
        // The callback records each chord and returns true, which marks it as handled.
        KeyEvents::FilterResult result = events.installFilter(
            HotkeyManager::hotkeyChords(),
            [&](const KeyDown& key) {
                pressed.push_back(key);
                return true;
            },
            [] {}, nullptr);
        ASSERT_NE(result.filter, nullptr) << result.problems.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(result.problems.isEmpty())
            << result.problems.join(QLatin1Char('\n')).toStdString();

        const int from = int(target->lines().size());
        // Super+Space and Ctrl+Shift+Space are each expected as one recorded press, with their
        // modifiers intact.
        ASSERT_TRUE(fakeInput->postKeyPair(KEY_SPACE, Modifier::super));
        ASSERT_TRUE(waitUntil([&] { return pressed.size() == 1; }));
        EXPECT_EQ(pressed[0].key, KEY_SPACE);
        EXPECT_EQ(pressed[0].modifiers, Modifier::super);
        ASSERT_TRUE(fakeInput->postKeyPair(KEY_SPACE, Modifier::ctrl | Modifier::shift));
        ASSERT_TRUE(waitUntil([&] { return pressed.size() == 2; }));
        EXPECT_EQ(pressed[1].modifiers, Modifier::ctrl | Modifier::shift);
        // The window saw neither Space: a plain key after them is the first it gets.
        ASSERT_TRUE(fakeInput->postKeyPair(KEY_I, {}));
        // Index of the first plain I. Every line between from and this index is checked for a
        // Space.
        const int typed = target->waitForLine(keyLine(Qt::Key_I, Qt::NoModifier), from);
        ASSERT_GE(typed, 0) << target->lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(
            target->lines().mid(from, typed - from).filter(QStringLiteral("key 32 ")).isEmpty())
            << target->lines().join(QLatin1Char('\n')).toStdString();
    }
    // Once the program has quit, the key is the window's again.
    const int from = int(target->lines().size());
    // With the filter destroyed, the same chord is plain input and reaches the focused window.
    ASSERT_TRUE(fakeInput->postKeyPair(KEY_SPACE, Modifier::ctrl | Modifier::shift));
    EXPECT_GE(
        target->waitForLine(keyLine(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier), from),
        0)
        << target->lines().join(QLatin1Char('\n')).toStdString();
    QDBusConnection::disconnectFromBus(busName);
}

TEST_F(KWinKeys, TheClipboardIsWrittenAndReadWithoutTheFocus) {
    // This process has no window at all; the text window has the focus.
    WlClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.isAvailable()) << "needs wl-clipboard";
    // A non-ASCII dash, quotes and $HOME must all come back unchanged, from the other process and
    // from this one.
    const QString text = QStringLiteral("go forward – ten metres, \"quoted\" $HOME");
    ASSERT_TRUE(pasteboard.setString(text));
    EXPECT_EQ(target->ask(QStringLiteral("clipboard?"), QStringLiteral("clipboard ")),
              QStringLiteral("clipboard ") + text);
    EXPECT_EQ(pasteboard.string(), std::optional<QString>(text)) << "no newline added";

    // What the window copies is read back as it is.
    ASSERT_EQ(target->ask(QStringLiteral("set-clipboard before"), QStringLiteral("clipboard-set")),
              QStringLiteral("clipboard-set"));
    // The window's copy arrives asynchronously, so the test waits until the old text is gone
    // before comparing.
    ASSERT_TRUE(waitUntil([&] { return pasteboard.string() != std::optional<QString>(text); }));
    EXPECT_EQ(pasteboard.string(), std::optional<QString>(QStringLiteral("before")));

    pasteboard.clear();
    // After clear, this side reads no string and the window reports "(none)".
    EXPECT_EQ(pasteboard.string(), std::nullopt);
    EXPECT_EQ(target->ask(QStringLiteral("clipboard?"), QStringLiteral("clipboard ")),
              QStringLiteral("clipboard (none)"));

    // A picture goes on as its bytes, under its type.
    PasteboardItem picture;
    // Eight bytes stored under image/png only, with no text type alongside.
    picture.dataByType.insert(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    picture.fileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png"));
    ASSERT_TRUE(pasteboard.writeItems({picture}));
    EXPECT_EQ(pasteboard.string(), std::nullopt) << "a picture is not text";
}

TEST(KWinPermissions, WithoutTheDesktopEntrysPermissionThereIsNoFakeInput) {
    if (!KWinTestServer::isInstalled())
        GTEST_SKIP() << "needs kwin_wayland (package kwin-wayland)";
    // Started without the fake-input permission. connect, pointed at this server's socket, must
    // then yield null.
    KWinTestServer kwin(/*withFakeInput=*/false);
    ASSERT_TRUE(kwin.isRunning()) << kwin.errorText().toStdString();
    // KWin reads the permission from the program's desktop entry; none names this test.
    EXPECT_EQ(KWinFakeInput::connect(kwin.socketName().toUtf8().constData()), nullptr);
}

} // namespace
