// Keys through the desktop portal's RemoteDesktop session: the binding against a portal of the
// test's own on a private session bus. The portal lives in this process on a connection of its
// own, so a binding that blocked the event loop waiting for an answer would get none until
// D-Bus gave up on the call.
#include "FakeKeyEvents.h"
#include "FakeMainQueue.h"
#include "FakePasteboard.h"
#include "FakeRemoteDesktopPortal.h"
#include "FakeWorkspace.h"
#include "PrivateSessionBus.h"
#include "WaitUntil.h"
#include "input/TextInjector.h"
#include "platform/linux/portal/PortalKeyEvents.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace quorvane;
using test::FakeRemoteDesktopPortal;
using test::PrivateSessionBus;
using test::waitUntil;
using State = RemoteDesktopPortal::State;
using Key = FakeRemoteDesktopPortal::Key;

namespace {

constexpr int kControl = 0xffe3, kShift = 0xffe1, kV = 0x76, kInsert = 0xff63;

std::vector<Key> pressAndRelease(const QString& session, std::vector<int> modifiers, int key) {
    std::vector<Key> keys;
    for (int m : modifiers)
        keys.push_back({session, m, 1});
    keys.push_back({session, key, 1});
    keys.push_back({session, key, 0});
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        keys.push_back({session, *m, 0});
    return keys;
}

class PortalKeys : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString(); }

    void startPortal() {
        portal.reset(); // the name is free again before the next one takes it
        portal = std::make_unique<FakeRemoteDesktopPortal>(bus.address());
        ASSERT_TRUE(portal->ok());
    }
    std::unique_ptr<PortalKeyEvents> makeKeys() {
        return std::make_unique<PortalKeyEvents>(bus.connection(), tokenFile);
    }
    // Asks for a session and waits until the portal has answered.
    static void prepare(PortalKeyEvents& keys) {
        QElapsedTimer timer;
        timer.start();
        keys.preparePosting();
        // A call that waited for the portal's reply would stall until D-Bus gives up (25 s):
        // the portal here answers only when this thread's event loop runs.
        EXPECT_LT(timer.elapsed(), 2000) << "returns without waiting for the portal";
        ASSERT_TRUE(waitUntil([&] { return keys.portalState() != State::starting; }));
    }
    QString storedToken() const {
        QFile f(tokenFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

    PrivateSessionBus bus;
    QTemporaryDir dir;
    const QString tokenFile = dir.filePath(QStringLiteral("config/Quorvane/remote-desktop-token"));
    std::unique_ptr<FakeRemoteDesktopPortal> portal;
};

// What the user (or the desktop) answers decides whether keys go out; a refusal is not asked
// again while the program runs, and a paste in the meantime leaves the text on the clipboard.
TEST_F(PortalKeys, TheAnswerToTheConsentDecidesWhetherKeysArePosted) {
    struct Row {
        const char* name;
        bool portalRunning;
        uint response;
        uint devices;
        State after;
    };
    const Row rows[] = {
        {"allowed", true, 0, 1, State::started},
        {"the user said no", true, 1, 1, State::refused},
        {"the dialog ended otherwise", true, 2, 1, State::refused},
        {"allowed without the keyboard", true, 0, 2, State::refused},
        {"no portal on the bus", false, 0, 1, State::idle},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(tokenFile);
        portal.reset();
        if (row.portalRunning) {
            startPortal();
            portal->startResponse = row.response;
            portal->grantedDevices = row.devices;
        }
        EXPECT_EQ(RemoteDesktopPortal::isOffered(bus.connection()), row.portalRunning);
        auto keys = makeKeys();
        EXPECT_EQ(keys->portalState(), State::idle) << "nothing is asked before a paste needs it";
        prepare(*keys);
        EXPECT_EQ(keys->portalState(), row.after);
        const bool allowed = row.after == State::started;
        EXPECT_EQ(keys->mayPostKeys(), allowed);
        EXPECT_FALSE(keys->mayFilterAndPostKeys()) << "the desktop's shortcuts run our commands";
        EXPECT_EQ(keys->postKeyPair(KEY_V, Modifier::ctrl), allowed);
        if (!row.portalRunning)
            continue;
        if (allowed) {
            ASSERT_TRUE(waitUntil([&] { return portal->keys.size() == 4; }));
            EXPECT_EQ(portal->keys, pressAndRelease(portal->lastSession, {kControl}, kV));
            EXPECT_EQ(storedToken(), QStringLiteral("token-1"));
            EXPECT_EQ(QFileInfo(tokenFile).permissions(),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        } else {
            keys->preparePosting();
            EXPECT_EQ(keys->portalState(), row.after) << "a refusal is not asked again";
            EXPECT_TRUE(waitUntil([&] { return portal->sessionsClosedByClient.size() == 1; }))
                << "the refused session is closed";
            EXPECT_EQ(portal->sessionsCreated, 1);
            EXPECT_TRUE(portal->keys.empty());
            EXPECT_FALSE(QFile::exists(tokenFile));
        }
        const QVariantMap select = portal->selectOptions.at(0);
        EXPECT_EQ(select.value("types").toUInt(), 1u) << "the keyboard only";
        EXPECT_EQ(select.value("persist_mode").toUInt(), 2u) << "kept until the user revokes it";
        EXPECT_FALSE(select.contains("restore_token")) << "none stored yet";
    }
}

// One session serves every paste, each keystroke pressed and released in order.
TEST_F(PortalKeys, OneSessionServesEveryKeystroke) {
    startPortal();
    auto keys = makeKeys();
    prepare(*keys);
    ASSERT_EQ(keys->portalState(), State::started);
    struct Row {
        const char* name;
        int key;
        Modifiers modifiers;
        std::vector<int> keysyms; // the modifiers' keysyms
        int keysym;
    };
    const Row rows[] = {
        {"Ctrl+V", KEY_V, Modifier::ctrl, {kControl}, kV},
        {"terminal Ctrl+Shift+V", KEY_V, Modifier::ctrl | Modifier::shift, {kControl, kShift}, kV},
        {"Shift+Insert", KEY_INSERT, Modifier::shift, {kShift}, kInsert},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        portal->keys.clear();
        ASSERT_TRUE(keys->postKeyPair(row.key, row.modifiers));
        const auto expected = pressAndRelease(portal->lastSession, row.keysyms, row.keysym);
        ASSERT_TRUE(waitUntil([&] { return portal->keys.size() >= expected.size(); }));
        EXPECT_EQ(portal->keys, expected);
    }
    EXPECT_FALSE(keys->postKeyPair(KEY_I + 1000, {})) << "a key with no keysym";
    EXPECT_EQ(portal->sessionsCreated, 1);
    EXPECT_EQ(portal->starts, 1);
}

// The restore token of one run is offered by the next, which starts its session at once (no
// dialog where the portal remembers); the token is replaced by the one the portal gives back.
TEST_F(PortalKeys, TheNextRunRestoresTheSessionWithTheStoredToken) {
    startPortal();
    QString firstSession;
    {
        auto keys = makeKeys();
        prepare(*keys);
        ASSERT_EQ(keys->portalState(), State::started);
        firstSession = portal->lastSession;
    }
    ASSERT_TRUE(waitUntil([&] { return !portal->sessionsClosedByClient.empty(); }))
        << "quitting closes the session";
    EXPECT_EQ(portal->sessionsClosedByClient[0], firstSession);
    ASSERT_EQ(storedToken(), QStringLiteral("token-1"));

    auto keys = makeKeys();
    ASSERT_TRUE(waitUntil([&] { return keys->portalState() == State::started; }))
        << "started without waiting for a paste";
    ASSERT_EQ(portal->selectOptions.size(), 2u);
    EXPECT_EQ(portal->selectOptions[1].value("restore_token").toString(), "token-1");
    EXPECT_EQ(storedToken(), QStringLiteral("token-2"));
}

// A session the portal ends, or one whose key call fails, is made again for the next paste,
// offering the stored token.
TEST_F(PortalKeys, ALostSessionIsMadeAgain) {
    struct Row {
        const char* name;
        bool closedByPortal; // otherwise a key call fails
    };
    for (const Row row : {Row{"closed by the portal", true}, Row{"a key call fails", false}}) {
        SCOPED_TRACE(row.name);
        QFile::remove(tokenFile);
        startPortal();
        auto keys = makeKeys();
        prepare(*keys);
        ASSERT_EQ(keys->portalState(), State::started);
        const QString lost = portal->lastSession;
        if (row.closedByPortal) {
            portal->closeSession(lost);
        } else {
            portal->failKeys = true;
            EXPECT_TRUE(keys->postKeyPair(KEY_V, Modifier::ctrl)) << "sent, refused later";
        }
        ASSERT_TRUE(waitUntil([&] { return keys->portalState() == State::idle; }));
        EXPECT_FALSE(keys->mayPostKeys());
        EXPECT_FALSE(keys->postKeyPair(KEY_V, Modifier::ctrl));
        portal->failKeys = false;
        portal->keys.clear();

        prepare(*keys);
        ASSERT_EQ(keys->portalState(), State::started);
        EXPECT_EQ(portal->sessionsCreated, 2);
        EXPECT_NE(portal->lastSession, lost);
        EXPECT_EQ(portal->selectOptions.at(1).value("restore_token").toString(), "token-1");
        ASSERT_TRUE(keys->postKeyPair(KEY_V, Modifier::ctrl));
        ASSERT_TRUE(waitUntil([&] { return portal->keys.size() == 4; }));
        EXPECT_EQ(portal->keys, pressAndRelease(portal->lastSession, {kControl}, kV));
    }
}

// While the desktop's dialog waits for the user, a paste leaves the text on the clipboard at
// once instead of waiting; once the user agrees, the next paste presses the keys.
TEST_F(PortalKeys, APasteDuringTheDialogLeavesTheTextOnTheClipboard) {
    startPortal();
    portal->holdStart = true;
    auto keys = makeKeys();
    test::FakeMainQueue queue;
    test::FakePasteboard pasteboard;
    test::FakeWorkspace workspace;
    const TextInjector::Services services{queue, pasteboard, workspace, *keys};
    pasteboard.setString("earlier");

    EXPECT_EQ(TextInjector::inject("first", std::nullopt, services),
              TextInjector::Delivery::copiedOnly);
    ASSERT_TRUE(waitUntil([&] { return portal->starts == 1; })) << "the paste asked the portal";
    EXPECT_EQ(keys->portalState(), State::starting);
    EXPECT_EQ(TextInjector::inject("second", std::nullopt, services),
              TextInjector::Delivery::copiedOnly);
    EXPECT_EQ(pasteboard.string(), QString("second"));
    EXPECT_EQ(keys->portalState(), State::starting) << "the same dialog, not a second one";

    portal->answerStart();
    ASSERT_TRUE(waitUntil([&] { return keys->mayPostKeys(); }));
    EXPECT_EQ(portal->sessionsCreated, 1);
    EXPECT_EQ(TextInjector::inject("third", std::nullopt, services),
              TextInjector::Delivery::pasting);
    queue.advance(TextInjector::pasteboardDelay + TextInjector::keystrokeDelay);
    ASSERT_TRUE(waitUntil([&] { return portal->keys.size() == 4; }));
    EXPECT_EQ(pasteboard.string(), QString("third"));
    queue.advance(TextInjector::restoreDelay);
    EXPECT_EQ(pasteboard.string(), QString("second")) << "the clipboard before the paste is back";
}

} // namespace
