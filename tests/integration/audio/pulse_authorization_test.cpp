/*
 * Checks what PulseAuthorization reports against private sound servers. Microphone status is
 * authorized when the server offers an input source other than an output's monitor, and unknown
 * otherwise. Speech status depends only on the PocketSphinx model files on disk, and a live
 * microphone reading follows the server's events. Each case builds a PulseAuthorization for an
 * address, reads the status, then calls the request method and expects the callback to answer
 * before that call returns. Tests that need a server skip unless the session has one.
 */
#include "PulseTestServer.h"
#include "WaitUntil.h"
#include "platform/linux/pocketsphinx/PocketSphinxDecoder.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognizerFactory.h"
#include "platform/linux/pulseaudio/PulseAuthorization.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <optional>

using namespace quorvane;
using quorvane::test::PulseTestServer;

TEST(PulseAuthorization, MicrophoneIsAuthorizedWhileAnInputDeviceExistsAndUnavailableOtherwise) {
    if (!PulseTestServer::sessionHasPulse())
        GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/test-env";
    // One row per server setup; an empty layout means no server is started and the address stays
    // one that nothing listens on.
    struct Case {
        const char* name;
        std::optional<PulseTestServer::Layout> layout; // none: no server at all
        AuthorizationStatus expected;
    };
    const Case cases[] = {
        {"a microphone", PulseTestServer::Layout::microphone, AuthorizationStatus::authorized},
        {"only the monitor of an output", PulseTestServer::Layout::monitorOnly,
         AuthorizationStatus::unknown},
        {"no server", std::nullopt, AuthorizationStatus::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PulseTestServer> server;
        // The socket path does not exist, so the no-server case connects to nothing; a started
        // server replaces it with its own address.
        QString address = QStringLiteral("unix:/nonexistent/quorvane/pulse.sock");
        if (c.layout) {
            server.emplace(*c.layout);
            // An ASSERT here ends the whole test, not only this case, since a missing server would
            // make every later reading meaningless.
            ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
            address = server->address();
        }
        PulseAuthorization authorization(address);
        EXPECT_EQ(authorization.microphoneStatus(), c.expected);
        std::optional<bool> granted;
        // The callback writes a local by reference, so the following assertion only passes if it
        // ran synchronously inside this call.
        authorization.requestMicrophoneAccess([&](bool g) { granted = g; });
        ASSERT_TRUE(granted.has_value()) << "the answer comes at once";
        // Only authorized grants access; unknown answers false rather than leaving the request
        // pending.
        EXPECT_EQ(*granted, c.expected == AuthorizationStatus::authorized);
    }
}

// Speech is the built-in recognizer's model on disk: present, authorized; missing or partly
// missing, unavailable (never refused: there is nothing to grant). The sound server plays no part.
TEST(PulseAuthorization, SpeechFollowsTheRecognizersModelFiles) {
    const QString installed = PocketSphinxRecognizerFactory::installedModelDirectory();
    if (!PocketSphinxDecoder::isInstalledIn(installed))
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    // A model directory holding only two of the model's files, to show that partial models read as
    // unknown.
    QTemporaryDir partial;
    ASSERT_TRUE(partial.isValid());
    ASSERT_TRUE(QDir(partial.path()).mkpath("en-us"));
    ASSERT_TRUE(QFile::copy(installed + "/en-us/mdef", partial.path() + "/en-us/mdef"));
    ASSERT_TRUE(QFile::copy(installed + "/en-us.lm.bin", partial.path() + "/en-us.lm.bin"));
    struct Case {
        const char* name;
        QString directory;
        AuthorizationStatus expected;
    };
    const Case cases[] = {
        {"the installed model", QString(), AuthorizationStatus::authorized},
        {"the same, named", installed, AuthorizationStatus::authorized},
        {"no dictionary", partial.path(), AuthorizationStatus::unknown},
        {"no folder", partial.path() + "/missing", AuthorizationStatus::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The microphone address leads nowhere, which shows that speech status does not depend on
        // the sound server.
        PulseAuthorization authorization(QStringLiteral("unix:/nonexistent/quorvane/pulse.sock"),
                                         c.directory);
        EXPECT_EQ(authorization.speechRecognitionStatus(), c.expected);
        std::optional<AuthorizationStatus> speech;
        authorization.requestSpeechRecognitionAuthorization(
            [&](AuthorizationStatus s) { speech = s; });
        // Comparing the optional with a status fails if the callback never ran, since an empty
        // optional equals no status.
        EXPECT_EQ(speech, c.expected) << "the answer comes at once, with the same status";
    }
}

TEST(PulseAuthorization, WithoutAnAddressAsksTheSessionsServer) {
    if (!PulseTestServer::sessionHasPulse())
        GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/test-env";
    // With no address the session's PULSE_SERVER is used, so this expects that server to have a
    // real input source.
    EXPECT_EQ(PulseAuthorization().microphoneStatus(), AuthorizationStatus::authorized);
}

// The reading follows the sound server without being asked again: a source unloaded or
// loaded, the server gone and back (on the same address). Asking never waits for the server.
TEST(PulseAuthorization, TheMicrophoneReadingFollowsTheServersEvents) {
    if (!PulseTestServer::sessionHasPulse())
        GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/test-env";
    PulseTestServer server(PulseTestServer::Layout::microphone);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    PulseAuthorization authorization(server.address());
    ASSERT_EQ(authorization.microphoneStatus(), AuthorizationStatus::authorized);

    // Unloading the remap module removes the virtual microphone and leaves only the monitor of the
    // output.
    const int remap = server.moduleIndex("module-remap-source");
    ASSERT_GE(remap, 0);
    bool ok = false;
    server.pactl({"unload-module", QString::number(remap)}, &ok);
    ASSERT_TRUE(ok);
    // Polled for up to 3 s on the same object, so the change must arrive from server events, not
    // from a new connection.
    EXPECT_TRUE(test::waitUntil(
        [&] { return authorization.microphoneStatus() == AuthorizationStatus::unknown; }, 3000))
        << "only the monitor of an output is left";

    // Recreates the microphone on top of the feed's monitor, as the server's microphone layout
    // provides it.
    server.pactl({"load-module", "module-remap-source", "source_name=quorvane_mic",
                  "master=quorvane_feed.monitor"},
                 &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(test::waitUntil(
        [&] { return authorization.microphoneStatus() == AuthorizationStatus::authorized; }, 3000));

    server.kill();
    EXPECT_TRUE(test::waitUntil(
        [&] { return authorization.microphoneStatus() == AuthorizationStatus::unknown; }, 3000))
        << "no server, nothing to capture from";
    // Restarting reuses the address; reconnecting gets a longer 6 s window than the other
    // transitions.
    ASSERT_TRUE(server.restart());
    EXPECT_TRUE(test::waitUntil(
        [&] { return authorization.microphoneStatus() == AuthorizationStatus::authorized; }, 6000))
        << "connected again";
}
