// The hotkeys as Plasma global shortcuts: the real KGlobalAccel service (kglobalaccel5) on a
// bus of the test's own, pressed through the service's invokeShortcut as the desktop's key
// handling and its settings do.
#include "PrivateSessionBus.h"
#include "WaitUntil.h"
#include "input/HotkeyManager.h"
#include "platform/linux/kde/KGlobalAccelFilter.h"
#include "platform/linux/kde/KWinFakeInput.h"
#include "platform/linux/kde/KdeKeyEvents.h"
#include "platform/linux/qt/QtMainQueue.h"
#include "platform/linux/qt/SystemClock.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QKeyCombination>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace quorvane;
using test::PrivateSessionBus;
using test::waitUntil;

namespace {

// Well-known name the real service owns on the test's private bus; installFilter problems are
// expected to name it when it is missing.
const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kServer = QStringLiteral("/usr/bin/kglobalaccel5");

// setShortcut flags of the service: as the keys in use, without loading stored keys (what the
// desktop's settings do when the user binds a key).
constexpr uint kSetPresent = 2;
// The flags are passed together, as 2 | 4 = 6, when imitating a user binding; the rival test
// passes kSetPresent alone.
constexpr uint kNoAutoloading = 4;

// Packs modifiers and key into one int the way Qt does, which is the form the service sends and
// takes as a QList<int>; Meta+Space becomes Qt::MetaModifier's bits OR Qt::Key_Space.
int keys(Qt::KeyboardModifiers modifiers, Qt::Key key) {
    return QKeyCombination(modifiers, key).toCombined();
}

// Each id lists the component's name, the action's name, then the component's and the action's
// readable names, as the service's action ids are laid out; "toggle" here matches the action given
// to invokeShortcut.
const QStringList toggleId{QStringLiteral("quorvane"), QStringLiteral("toggle"),
                           QStringLiteral("Quorvane"), QStringLiteral("Start or stop dictation")};
const QStringList screenshotId{QStringLiteral("quorvane"), QStringLiteral("paste-screenshot"),
                               QStringLiteral("Quorvane"),
                               QStringLiteral("Paste the latest screenshot")};
const QStringList alternateId{QStringLiteral("quorvane"), QStringLiteral("toggle-alternate"),
                              QStringLiteral("Quorvane"),
                              QStringLiteral("Start or stop dictation (second shortcut)")};

// The Plasma binding as it is once KWin lets the program post keys: the hotkey manager then
// installs the shortcuts.
class KeysGranted final : public KeyEvents {
public:
    // Wraps a real KeyEvents and forwards to it, except that it reports key access as granted and
    // refuses to post keys.
    explicit KeysGranted(KeyEvents& real)
        : real_(real) {}
    HotkeyRoute hotkeyRoute() const override { return real_.hotkeyRoute(); }
    bool mayFilterAndPostKeys() const override { return true; }
    void requestFilterAccess() override {}
    FilterResult installFilter(const std::vector<NamedChord>& chords, FilterHandler onKeyDown,
                               DisabledHandler onDisabled, ReleaseHandler onReleased) override {
        return real_.installFilter(chords, std::move(onKeyDown), std::move(onDisabled),
                                   std::move(onReleased));
    }
    std::unique_ptr<KeyMonitor> addGlobalMonitor(GlobalHandler h) override {
        return real_.addGlobalMonitor(std::move(h));
    }
    std::unique_ptr<KeyMonitor> addLocalMonitor(LocalHandler h) override {
        return real_.addLocalMonitor(std::move(h));
    }
    // Always reports failure, so nothing in these tests sends real keystrokes.
    bool postKeyPair(int, Modifiers) override { return false; }

private:
    KeyEvents& real_;
};

class PlasmaShortcuts : public testing::Test {
protected:
    void SetUp() override {
        // Registering QList<int> lets qdbus_cast in keysOf turn the service's reply into a list of
        // key codes.
        qDBusRegisterMetaType<QList<int>>();
        ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
        ASSERT_TRUE(QFile::exists(kServer))
            << "needs kglobalaccel5 (package libkf5globalaccel-bin)";
        // The service is started before KdeKeyEvents is built on the same connection, so the key
        // events object meets a running service.
        startService();
        events = std::make_unique<KdeKeyEvents>(bus.connection(), nullptr);
    }

    // The service, storing its keys in a folder of this test's own.
    void startService() {
        // Starts from an empty environment: the offscreen platform lets the service run without a
        // display, and the config folder is shared by every start in one test, so keys stored
        // before a restart are read back after it.
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        service = bus.startOwner(kServer, {}, kService, env);
        ASSERT_NE(service, nullptr) << bus.errorText().toStdString();
    }

    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
        message.setArguments(arguments);
        // Waits at most 5000 ms for the answer; an error or timeout comes back as an error message
        // that the callers check by type.
        return bus.connection().call(message, QDBus::Block, 5000);
    }
    QDBusMessage accel(const QString& method, const QVariantList& arguments) {
        return call(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"), method,
                    arguments);
    }
    QList<int> keysOf(const QString& method, const QStringList& id) {
        const QDBusMessage reply = accel(method, {QVariant(id)});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The service answers 0 for a key it could not give.
        QList<int> keys = reply.arguments().isEmpty()
                              ? QList<int>{}
                              : qdbus_cast<QList<int>>(reply.arguments().first());
        // Zeros are dropped so a key the service refused compares equal to an empty list; a reply
        // of [0] becomes [].
        keys.removeAll(0);
        return keys;
    }
    QDBusMessage component(const QString& method, const QVariantList& arguments = {}) {
        return call(QStringLiteral("/component/quorvane"),
                    QStringLiteral("org.kde.kglobalaccel.Component"), method, arguments);
    }
    // Asks the service to fire the action as if its key had been pressed; the press reaches the
    // filter later, by signal, so callers wait for it.
    void press(const QString& action) {
        const QDBusMessage reply = component(QStringLiteral("invokeShortcut"), {action});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    bool componentActive() {
        const QDBusMessage reply = component(QStringLiteral("isActive"));
        // An error reply counts as inactive, so a missing service reads as false.
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    KeyEvents::FilterResult install() { return install(pressed); }
    // The handler records each press into the given vector, which it holds by reference, so the
    // vector must outlive the filter; it returns true for every key, the disabled handler does
    // nothing and no release handler is given.
    KeyEvents::FilterResult install(std::vector<KeyDown>& into) {
        return events->installFilter(
            HotkeyManager::hotkeyChords(),
            [&into](const KeyDown& key) {
                into.push_back(key);
                return true;
            },
            [] {}, nullptr);
    }

    QTemporaryDir config;
    PrivateSessionBus bus;
    QProcess* service = nullptr;
    std::unique_ptr<KdeKeyEvents> events;
    std::vector<KeyDown> pressed;
};

TEST_F(PlasmaShortcuts, TheHotkeysAreRegisteredWithTheirDefaultKeys) {
    KeyEvents::FilterResult result = install();
    ASSERT_NE(result.filter, nullptr) << result.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join(QLatin1Char('\n')).toStdString();
    const QList<int> superSpace{keys(Qt::MetaModifier, Qt::Key_Space)};
    const QList<int> superI{keys(Qt::MetaModifier, Qt::Key_I)};
    const QList<int> ctrlShiftSpace{keys(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Space)};
    EXPECT_EQ(keysOf(QStringLiteral("defaultShortcut"), toggleId), superSpace);
    EXPECT_EQ(keysOf(QStringLiteral("shortcut"), toggleId), superSpace);
    EXPECT_EQ(keysOf(QStringLiteral("defaultShortcut"), screenshotId), superI);
    EXPECT_EQ(keysOf(QStringLiteral("shortcut"), screenshotId), superI);
    EXPECT_EQ(keysOf(QStringLiteral("defaultShortcut"), alternateId), ctrlShiftSpace);
    EXPECT_EQ(keysOf(QStringLiteral("shortcut"), alternateId), ctrlShiftSpace);
    EXPECT_TRUE(componentActive());
}

TEST_F(PlasmaShortcuts, APressArrivesAsTheKeyDownOfItsHotkey) {
    KeyEvents::FilterResult result = install();
    ASSERT_NE(result.filter, nullptr);
    press(QStringLiteral("paste-screenshot"));
    ASSERT_TRUE(waitUntil([&] { return pressed.size() == 1; }));
    // Meta in the service's key corresponds to Modifier::super in the KeyDown that reaches the
    // filter.
    EXPECT_EQ(pressed[0].key, KEY_I);
    EXPECT_EQ(pressed[0].modifiers, Modifier::super);
    press(QStringLiteral("toggle-alternate"));
    press(QStringLiteral("toggle"));
    // Waiting for a total of three presses also checks that they arrive in the order they were
    // invoked.
    ASSERT_TRUE(waitUntil([&] { return pressed.size() == 3; }));
    EXPECT_EQ(pressed[1].key, KEY_SPACE);
    EXPECT_EQ(pressed[1].modifiers, Modifier::ctrl | Modifier::shift);
    EXPECT_EQ(pressed[2].key, KEY_SPACE);
    EXPECT_EQ(pressed[2].modifiers, Modifier::super);
}

TEST_F(PlasmaShortcuts, TheHotkeyManagerTogglesAndPastesThroughTheShortcuts) {
    // The manager sees key access as granted, so start() installs the shortcuts at once through
    // the real KDE key events.
    KeysGranted granted(*events);
    QtMainQueue queue;
    SystemClock clock;
    HotkeyManager manager(granted, queue, clock);
    int toggles = 0;
    int screenshots = 0;
    manager.onToggle = [&] { ++toggles; };
    manager.onPasteLatestScreenshot = [&] { ++screenshots; };
    manager.start();
    ASSERT_TRUE(manager.filterActive())
        << manager.diagnosticLog().join(QLatin1Char('\n')).toStdString();
    press(QStringLiteral("toggle-alternate"));
    press(QStringLiteral("paste-screenshot"));
    ASSERT_TRUE(waitUntil([&] { return toggles == 1 && screenshots == 1; }));
    // Exactly one log line must name the alternate chord with the key-grab route.
    EXPECT_TRUE(
        manager.diagnosticLog().filter(QStringLiteral("Ctrl+Shift+Space via key grab")).size() == 1)
        << manager.diagnosticLog().join(QLatin1Char('\n')).toStdString();

    // The service restarts (a desktop crash, an update): the grab is lost, and the manager's
    // retry registers the shortcuts with the new service.
    service->kill();
    // Killing the service ends the grab; the manager must notice and report its filter as inactive
    // before a new service starts.
    ASSERT_TRUE(waitUntil([&] { return !manager.filterActive(); }))
        << manager.diagnosticLog().join(QLatin1Char('\n')).toStdString();
    // The new service reads the same config folder as the killed one.
    startService();
    manager.retryWithKeyAccess();
    ASSERT_TRUE(manager.filterActive())
        << manager.diagnosticLog().join(QLatin1Char('\n')).toStdString();
    press(QStringLiteral("toggle"));
    ASSERT_TRUE(waitUntil([&] { return toggles == 2; }));
    // After the retry only the toggle was pressed, so the screenshot count stays at one.
    EXPECT_EQ(screenshots, 1);
}

TEST_F(PlasmaShortcuts, AKeyTheUserBoundIsKeptAcrossRuns) {
    // The FilterResult here is a temporary, so its filter is released at the end of this
    // statement; the shortcuts stay registered with their keys.
    ASSERT_NE(install().filter, nullptr);
    // The user binds Super+D in the desktop's settings while the program runs.
    const QList<int> superD{keys(Qt::MetaModifier, Qt::Key_D)};
    // Flags 6 store Super+D as the current key without loading the stored one, as a settings
    // change does.
    accel(QStringLiteral("setShortcut"), {QVariant(toggleId), QVariant::fromValue(superD),
                                          QVariant(kSetPresent | kNoAutoloading)});
    ASSERT_EQ(keysOf(QStringLiteral("shortcut"), toggleId), superD);

    // The program quits and starts again.
    events = std::make_unique<KdeKeyEvents>(bus.connection(), nullptr);
    KeyEvents::FilterResult again = install();
    ASSERT_NE(again.filter, nullptr);
    EXPECT_TRUE(again.problems.isEmpty()) << again.problems.join(QLatin1Char('\n')).toStdString();
    // Installing again must keep the key the user bound instead of writing back Meta+Space.
    EXPECT_EQ(keysOf(QStringLiteral("shortcut"), toggleId), superD);
    press(QStringLiteral("toggle"));
    ASSERT_TRUE(waitUntil([&] { return pressed.size() == 1; }));
    // Only the modifiers are compared: the user's binding and the default both use Meta, so either
    // gives Modifier::super.
    EXPECT_EQ(pressed[0].modifiers, Modifier::super);
}

TEST_F(PlasmaShortcuts, RemovingTheFilterMakesTheShortcutsInactiveAndKeepsThem) {
    std::vector<KeyDown> first;
    KeyEvents::FilterResult result = install(first);
    ASSERT_NE(result.filter, nullptr);
    ASSERT_TRUE(componentActive());
    // Releasing the filter marks the component inactive at the service while leaving its actions
    // and keys registered.
    result.filter.reset();
    EXPECT_FALSE(componentActive());
    // Still known to the desktop's settings, with its key.
    EXPECT_EQ(keysOf(QStringLiteral("shortcut"), toggleId),
              QList<int>{keys(Qt::MetaModifier, Qt::Key_Space)});

    // Presses after the removal never reach its handler: the newer filter sees the second
    // press, so the first one's signal has been delivered by then.
    press(QStringLiteral("toggle"));
    KeyEvents::FilterResult again = install();
    ASSERT_NE(again.filter, nullptr);
    EXPECT_TRUE(componentActive());
    press(QStringLiteral("paste-screenshot"));
    // Checking the last key instead of the count tolerates the earlier toggle press arriving at
    // the new filter, since the point is that none reached the first vector.
    ASSERT_TRUE(waitUntil([&] { return !pressed.empty() && pressed.back().key == KEY_I; }));
    EXPECT_TRUE(first.empty());
}

TEST_F(PlasmaShortcuts, AKeyAnotherProgramHoldsIsNamedAndTheOthersWork) {
    const QStringList rival{QStringLiteral("launcher"), QStringLiteral("search"),
                            QStringLiteral("Launcher"), QStringLiteral("Search")};
    const QList<int> superSpace{keys(Qt::MetaModifier, Qt::Key_Space)};
    // A rival component registers and takes Meta+Space first, with kSetPresent only, so installing
    // the hotkeys meets a key already held.
    accel(QStringLiteral("doRegister"), {QVariant(rival)});
    accel(QStringLiteral("setShortcut"),
          {QVariant(rival), QVariant::fromValue(superSpace), QVariant(kSetPresent)});
    ASSERT_EQ(keysOf(QStringLiteral("shortcut"), rival), superSpace);

    KeyEvents::FilterResult result = install();
    ASSERT_NE(result.filter, nullptr);
    // Exactly one problem is expected, naming Meta+Space; the toggle action gets no key (its 0 is
    // dropped), while the second toggle still works.
    ASSERT_EQ(result.problems.size(), 1) << result.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result.problems[0].contains(QLatin1String("Meta+Space")))
        << result.problems[0].toStdString();
    EXPECT_TRUE(keysOf(QStringLiteral("shortcut"), toggleId).isEmpty());
    press(QStringLiteral("toggle-alternate"));
    ASSERT_TRUE(waitUntil([&] { return pressed.size() == 1; }));
    EXPECT_EQ(pressed[0].modifiers, Modifier::ctrl | Modifier::shift);
}

TEST_F(PlasmaShortcuts, WithoutTheServiceThereIsNoFilterAndTheReasonNamesIt) {
    service->kill();
    // Waits up to 3000 ms for the process to end, then for the bus to drop the name, so install
    // finds no owner instead of a dying one.
    service->waitForFinished(3000);
    ASSERT_TRUE(waitUntil([&] { return !bus.isOwned(kService); }));
    KeyEvents::FilterResult result = install();
    EXPECT_EQ(result.filter, nullptr);
    ASSERT_FALSE(result.problems.isEmpty());
    // The first problem must name the missing service so the reason can be traced.
    EXPECT_TRUE(result.problems[0].contains(kService)) << result.problems[0].toStdString();
}

} // namespace
