// The hotkeys on a real X server (Xvfb with openbox, from scripts/test-env): xdotool presses
// keys while our own text window, in another process, has the focus.
#include "TargetWindow.h"
#include "WaitUntil.h"
#include "input/HotkeyManager.h"
#include "platform/linux/qt/QtMainQueue.h"
#include "platform/linux/qt/SystemClock.h"
#include "platform/linux/x11/X11KeyEvents.h"
#include "platform/linux/x11/X11Workspace.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace quorvane;
using test::waitUntil;
using test::xdotool;

namespace {

const QString sentinel = QStringLiteral("key %1 0").arg(int(Qt::Key_F9));

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Another client on the display, e.g. a desktop that owns Super+Space.
class Rival {
public:
    Rival()
        : display_(XOpenDisplay(nullptr)) {}
    void grab(KeySym keysym, unsigned int mods) {
        XGrabKey(display_.get(), XKeysymToKeycode(display_.get(), keysym), mods,
                 DefaultRootWindow(display_.get()), False, GrabModeAsync, GrabModeAsync);
        XSync(display_.get(), False);
    }

private:
    DisplayPtr display_;
};

// The X11 binding, except that it says the process may not filter keys: only the monitors run.
class MonitorsOnly final : public KeyEvents {
public:
    explicit MonitorsOnly(KeyEvents& real)
        : real_(real) {}
    HotkeyRoute hotkeyRoute() const override { return real_.hotkeyRoute(); }
    bool mayFilterAndPostKeys() const override { return false; }
    void requestFilterAccess() override {}
    FilterResult installFilter(const std::vector<NamedChord>&, FilterHandler, DisabledHandler,
                               ReleaseHandler) override {
        return {};
    }
    std::unique_ptr<KeyMonitor> addGlobalMonitor(GlobalHandler h) override {
        return real_.addGlobalMonitor(std::move(h));
    }
    std::unique_ptr<KeyMonitor> addLocalMonitor(LocalHandler h) override {
        return real_.addLocalMonitor(std::move(h));
    }
    bool postKeyPair(int, Modifiers) override { return false; }

private:
    KeyEvents& real_;
};

class X11Hotkeys : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X11 display (run under scripts/test-env)";
        ASSERT_TRUE(target.start());
        keys = std::make_unique<X11KeyEvents>();
    }

    void startManager(KeyEvents* with = nullptr) {
        manager = std::make_unique<HotkeyManager>(with ? *with : *keys, queue, clock);
        manager->onToggle = [this] { ++toggles; };
        manager->onPasteLatestScreenshot = [this] { ++pastes; };
        manager->start();
    }

    // Presses the combination, then F9; the key presses other than modifiers that the window
    // got before F9.
    QStringList press(const QString& combo) {
        const int from = int(target.lines().size());
        EXPECT_TRUE(xdotool({"key", combo}));
        EXPECT_TRUE(xdotool({"key", "F9"}));
        const int end = target.waitForLine(sentinel, from);
        EXPECT_GE(end, 0) << "the window never got the F9 after " << combo.toStdString();
        static const QRegularExpression modifier(QStringLiteral("^key (%1|%2|%3|%4|%5|%6|%7) ")
                                                     .arg(int(Qt::Key_Shift))
                                                     .arg(int(Qt::Key_Control))
                                                     .arg(int(Qt::Key_Alt))
                                                     .arg(int(Qt::Key_Meta))
                                                     .arg(int(Qt::Key_Super_L))
                                                     .arg(int(Qt::Key_CapsLock))
                                                     .arg(int(Qt::Key_NumLock)));
        QStringList keys;
        for (const QString& line : target.lines().mid(from, end - from))
            if (line.startsWith(QLatin1String("key ")) && !modifier.match(line).hasMatch())
                keys << line;
        return keys;
    }

    // Checks the actions of the keys pressed so far, once this process has handled every key
    // event they brought it: the server had sent those before the window got the keys after
    // them (the F9 of press(), or a typed character), so they wait in this process's sockets.
    // A pass of the event loop reads them; a block posted after that runs after every action
    // they scheduled. Twice, as a handler may queue another read.
    void expectActions(int wantToggles, int wantPastes, const char* what) {
        for (int pass = 0; pass < 2; ++pass) {
            QCoreApplication::processEvents();
            bool reached = false;
            queue.post([&] { reached = true; });
            ASSERT_TRUE(waitUntil([&] { return reached; }, 5000)) << what;
        }
        EXPECT_EQ(toggles, wantToggles) << what;
        EXPECT_EQ(pastes, wantPastes) << what;
    }

    bool logHas(const QString& message) const { return logCount(message) > 0; }
    int logCount(const QString& message) const {
        int count = 0;
        for (const QString& line : manager->diagnosticLog())
            if (line.endsWith(QStringLiteral(": ") + message))
                ++count;
        return count;
    }
    // Lets the filter see every map change made so far, however many notifications they sent.
    void settleMapChanges() {
        int seen = -1;
        while (seen != logCount("Key grab was disabled by system, re-enabling")) {
            seen = logCount("Key grab was disabled by system, re-enabling");
            waitUntil([] { return false; }, 300);
        }
    }

    // Runs the hotkey table against the window: hotkeys act once and never arrive; near misses
    // arrive untouched and do nothing.
    void checkHotkeyTable() {
        const QString space = QString::number(int(Qt::Key_Space));
        struct Case {
            const char* combo;
            int toggles;
            int pastes;
            const char* arrives; // the Qt key and modifiers the window must get, or null
        };
        const Case cases[] = {
            {"ctrl+shift+space", 1, 0, nullptr}, {"super+space", 1, 0, nullptr},
            {"super+i", 0, 1, nullptr},          {"ctrl+shift+alt+space", 1, 0, nullptr},
            {"ctrl+space", 0, 0, "Control"},     {"space", 0, 0, "none"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.combo);
            toggles = pastes = 0;
            const QStringList got = press(QString::fromLatin1(c.combo));
            if (c.arrives) {
                ASSERT_EQ(got.size(), 1) << got.join(" | ").toStdString();
                EXPECT_TRUE(got[0].startsWith("key " + space + " "));
                const int mods = got[0].section(' ', 2).toInt();
                EXPECT_EQ(mods & Qt::ControlModifier,
                          QLatin1String(c.arrives) == "Control" ? int(Qt::ControlModifier) : 0);
            } else {
                EXPECT_TRUE(got.isEmpty()) << got.join(" | ").toStdString();
            }
            expectActions(c.toggles, c.pastes, c.combo);
        }
    }

    test::TargetWindow target;
    QtMainQueue queue;
    SystemClock clock;
    std::unique_ptr<X11KeyEvents> keys;
    std::unique_ptr<HotkeyManager> manager;
    int toggles = 0;
    int pastes = 0;
};

TEST_F(X11Hotkeys, HotkeysActOnceAndNeverReachTheWindowWhileOtherKeysDo) {
    startManager();
    ASSERT_TRUE(manager->filterActive()) << manager->diagnosticLog().join("\n").toStdString();
    checkHotkeyTable();
    EXPECT_TRUE(logHas("Super+Space via key grab"));
    EXPECT_TRUE(logHas("Super+I via key grab"));
    EXPECT_TRUE(logHas("Ctrl+Shift+Space via key grab"));
}

TEST_F(X11Hotkeys, WithoutFilterTheMonitorsHandleOwnAndOtherWindows) {
    MonitorsOnly monitorsOnly(*keys);
    startManager(&monitorsOnly);
    ASSERT_FALSE(manager->filterActive());
    ASSERT_TRUE(logHas("Skipping key grab — no accessibility"));

    // Another application in front: the global monitor acts, the key still arrives there.
    EXPECT_EQ(press("super+space").size(), 1);
    expectActions(1, 0, "super+space to the other window");
    EXPECT_TRUE(logHas("Hotkey via global key monitor"));

    // One of our own windows in front: the local monitor acts and swallows, once.
    QLineEdit own;
    own.show();
    X11Workspace workspace;
    ASSERT_TRUE(workspace.activate({0, "", "", own.winId()}));
    ASSERT_TRUE(waitUntil([&] { return own.hasFocus() && own.isActiveWindow(); }, 3000));
    toggles = 0;
    ASSERT_TRUE(xdotool({"key", "super+space", "super+i", "a"}));
    ASSERT_TRUE(waitUntil([&] { return own.text() == "a"; }, 3000)) << own.text().toStdString();
    expectActions(1, 1, "super+space and super+i to our own window");
    EXPECT_TRUE(logHas("Hotkey via local key monitor"));
    EXPECT_TRUE(logHas("Super+I via local key monitor"));
    ASSERT_TRUE(xdotool({"key", "space"}));
    EXPECT_TRUE(waitUntil([&] { return own.text() == "a "; }, 3000)) << "plain Space arrives";
}

class LocksOn {
public:
    LocksOn()
        : display_(XOpenDisplay(nullptr)) {
        xdotool({"key", "Caps_Lock", "Num_Lock"});
    }
    ~LocksOn() {
        if (locked() != 0)
            xdotool({"key", "Caps_Lock", "Num_Lock"});
    }
    unsigned int locked() const {
        XkbStateRec state{};
        XkbGetState(display_.get(), XkbUseCoreKbd, &state);
        return state.locked_mods & (LockMask | Mod2Mask);
    }

private:
    DisplayPtr display_;
};

TEST_F(X11Hotkeys, CapsLockAndNumLockChangeNothing) {
    LocksOn locks;
    ASSERT_EQ(locks.locked(), unsigned(LockMask | Mod2Mask)) << "Caps Lock and Num Lock are on";
    startManager();
    ASSERT_TRUE(manager->filterActive());
    checkHotkeyTable();
}

TEST_F(X11Hotkeys, HotkeyAnotherClientHoldsIsLeftOutAndTheOthersWork) {
    Rival desktop;
    desktop.grab(XK_space, Mod4Mask);
    startManager();
    EXPECT_TRUE(manager->filterActive());
    EXPECT_TRUE(logHas("Super+Space left out — already grabbed by another client"))
        << manager->diagnosticLog().join("\n").toStdString();

    EXPECT_TRUE(press("ctrl+shift+space").isEmpty());
    expectActions(1, 0, "ctrl+shift+space");
    EXPECT_TRUE(press("super+i").isEmpty());
    expectActions(1, 1, "super+i");
    EXPECT_TRUE(logHas("Ctrl+Shift+Space via key grab"));
    EXPECT_TRUE(logHas("Super+I via key grab"));

    // Super+Space now belongs to the other client; the global monitor still sees it.
    EXPECT_TRUE(press("super+space").isEmpty()) << "the other client swallows it";
    expectActions(2, 1, "super+space through the global monitor");
    EXPECT_TRUE(logHas("Hotkey via global key monitor"));

    // The combinations of Super+Space we did get were given back: with Num Lock on, nobody
    // holds it, so it reaches the window (and the global monitor still sees it).
    xdotool({"key", "Num_Lock"});
    const QStringList got = press("super+space");
    xdotool({"key", "Num_Lock"});
    EXPECT_EQ(got.size(), 1) << got.join(" | ").toStdString();
    expectActions(3, 1, "super+space with Num Lock");
}

TEST_F(X11Hotkeys, LeftOutChordKeepsTheCombinationsAnotherChordHolds) {
    Rival desktop;
    desktop.grab(XK_space, ControlMask | ShiftMask);
    startManager();
    ASSERT_TRUE(logHas("Ctrl+Shift+Space left out — already grabbed by another client"));
    // Ctrl+Shift+Super+Space is also Super+Space, which we hold: still ours.
    EXPECT_TRUE(press("ctrl+shift+super+space").isEmpty());
    expectActions(1, 0, "ctrl+shift+super+space");
    EXPECT_TRUE(logHas("Super+Space via key grab"));
}

TEST_F(X11Hotkeys, AllHotkeysTakenFailsTheFilter) {
    Rival desktop;
    desktop.grab(XK_space, Mod4Mask);
    desktop.grab(XK_i, Mod4Mask | LockMask);
    desktop.grab(XK_space, ControlMask | ShiftMask | Mod2Mask);
    startManager();
    EXPECT_FALSE(manager->filterActive());
    QStringList messages;
    for (const QString& line : manager->diagnosticLog())
        messages << line.section(QStringLiteral(": "), 1);
    EXPECT_EQ(messages, QStringList({
                            "Key access = true",
                            "Super+Space left out — already grabbed by another client",
                            "Super+I left out — already grabbed by another client",
                            "Ctrl+Shift+Space left out — already grabbed by another client",
                            "FAILED to create key grab! Accessibility=true",
                            "Key monitors installed",
                        }));
}

TEST_F(X11Hotkeys, KeyboardMapChangeRenewsTheGrabs) {
    startManager();
    ASSERT_TRUE(manager->filterActive());
    DisplayPtr other(XOpenDisplay(nullptr));
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(other.get(), &minCode, &maxCode);
    int spare = 0;
    for (int code = maxCode; code >= minCode && !spare; --code)
        if (XkbKeycodeToKeysym(other.get(), code, 0, 0) == NoSymbol)
            spare = code;
    ASSERT_NE(spare, 0);
    KeySym f20 = XK_F20, none = NoSymbol;
    XChangeKeyboardMapping(other.get(), spare, 1, &f20, 1);
    XSync(other.get(), False);
    EXPECT_TRUE(
        waitUntil([&] { return logHas("Key grab was disabled by system, re-enabling"); }, 3000));
    EXPECT_TRUE(press("ctrl+shift+space").isEmpty());
    expectActions(1, 0, "after the map change");
    XChangeKeyboardMapping(other.get(), spare, 1, &none, 1);
    XSync(other.get(), False);
    EXPECT_TRUE(manager->filterActive());
}

// The keyboard map of the test display, put back to the US layout whatever the test does.
class LayoutGuard {
public:
    ~LayoutGuard() { set("us"); }
    static bool set(const QString& layouts) {
        return QProcess::execute(QStringLiteral("setxkbmap"), {"-layout", layouts}) == 0;
    }
};

TEST_F(X11Hotkeys, HotkeyTheMapLosesIsGrabbedAgainWhenItComesBack) {
    startManager();
    ASSERT_TRUE(manager->filterActive());
    DisplayPtr other(XOpenDisplay(nullptr));
    const int iKey = XKeysymToKeycode(other.get(), XK_i);
    ASSERT_NE(iKey, 0);
    KeySym letters[] = {XK_i, XK_I}, nothing[] = {NoSymbol, NoSymbol};
    struct Restore {
        Display* d;
        int key;
        KeySym* syms;
        ~Restore() {
            XChangeKeyboardMapping(d, key, 2, syms, 1);
            XSync(d, False);
        }
    } restore{other.get(), iKey, letters};

    // The I key vanishes from the map for a while: Super+I is left out and the grab is
    // inactive, so the accessibility poll would install it again; the other hotkeys still work.
    XChangeKeyboardMapping(other.get(), iKey, 2, nothing, 1);
    XSync(other.get(), False);
    ASSERT_TRUE(waitUntil(
        [&] { return logHas("Super+I left out — the keyboard map has no key for it"); }, 3000))
        << manager->diagnosticLog().join("\n").toStdString();
    settleMapChanges();
    EXPECT_FALSE(manager->filterActive());
    EXPECT_TRUE(press("ctrl+shift+space").isEmpty());
    expectActions(1, 0, "ctrl+shift+space while I is missing");
    manager->retryWithKeyAccess();
    EXPECT_TRUE(manager->filterActive()) << "installed anew without the missing key";

    // The key comes back: Super+I is still wanted, grabbed again and swallowed.
    XChangeKeyboardMapping(other.get(), iKey, 2, letters, 1);
    XSync(other.get(), False);
    settleMapChanges();
    EXPECT_TRUE(manager->filterActive());
    EXPECT_TRUE(press("super+i").isEmpty());
    expectActions(1, 1, "super+i after the key came back");
    EXPECT_TRUE(logHas("Super+I via key grab"));
}

TEST_F(X11Hotkeys, SuperIWorksWithANonLatinFirstLayout) {
    LayoutGuard guard;
    startManager();
    ASSERT_TRUE(LayoutGuard::set("ru,us"));
    settleMapChanges();
    ASSERT_TRUE(manager->filterActive()) << manager->diagnosticLog().join("\n").toStdString();

    // The I key types a Cyrillic letter in the first group, which is active; Super and that key
    // pressed by keycode, as a Russian user's keyboard sends them.
    DisplayPtr other(XOpenDisplay(nullptr));
    const int iKey = XKeysymToKeycode(other.get(), XK_i);
    const int superKey = XKeysymToKeycode(other.get(), XK_Super_L);
    ASSERT_EQ(XkbKeycodeToKeysym(other.get(), iKey, 0, 0), KeySym(XK_Cyrillic_sha));
    const int from = int(target.lines().size());
    XTestFakeKeyEvent(other.get(), superKey, True, CurrentTime);
    XTestFakeKeyEvent(other.get(), iKey, True, CurrentTime);
    XTestFakeKeyEvent(other.get(), iKey, False, CurrentTime);
    XTestFakeKeyEvent(other.get(), superKey, False, CurrentTime);
    XSync(other.get(), False);
    ASSERT_TRUE(xdotool({"key", "F9"}));
    const int end = target.waitForLine(sentinel, from);
    ASSERT_GE(end, 0);
    QStringList arrived;
    for (const QString& line : target.lines().mid(from, end - from))
        if (line.startsWith(QLatin1String("key ")) &&
            !line.startsWith(QStringLiteral("key %1 ").arg(int(Qt::Key_Super_L))) &&
            !line.startsWith(QStringLiteral("key %1 ").arg(int(Qt::Key_Meta))))
            arrived << line;
    EXPECT_TRUE(arrived.isEmpty()) << arrived.join(" | ").toStdString();
    expectActions(0, 1, "Super+I in the Russian group");
    EXPECT_TRUE(logHas("Super+I via key grab"));
}

} // namespace
