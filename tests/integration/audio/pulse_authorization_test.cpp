#include "PulseTestServer.h"
#include "platform/linux/PulseAuthorization.h"

#include <gtest/gtest.h>
#include <optional>

using namespace quorvane;
using quorvane::test::PulseTestServer;

TEST(PulseAuthorization, MicrophoneIsAuthorizedWhileAnInputDeviceExistsAndUnavailableOtherwise) {
    if (!PulseTestServer::sessionHasPulse())
        GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/test-env";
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
        QString address = QStringLiteral("unix:/nonexistent/quorvane/pulse.sock");
        if (c.layout) {
            server.emplace(*c.layout);
            ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
            address = server->address();
        }
        PulseAuthorization authorization(address);
        EXPECT_EQ(authorization.microphoneStatus(), c.expected);
        std::optional<bool> granted;
        authorization.requestMicrophoneAccess([&](bool g) { granted = g; });
        ASSERT_TRUE(granted.has_value()) << "the answer comes at once";
        EXPECT_EQ(*granted, c.expected == AuthorizationStatus::authorized);

        EXPECT_EQ(authorization.speechRecognitionStatus(), AuthorizationStatus::authorized);
        std::optional<AuthorizationStatus> speech;
        authorization.requestSpeechRecognitionAuthorization(
            [&](AuthorizationStatus s) { speech = s; });
        EXPECT_EQ(speech, AuthorizationStatus::authorized);
    }
}

TEST(PulseAuthorization, WithoutAnAddressAsksTheSessionsServer) {
    if (!PulseTestServer::sessionHasPulse())
        GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/test-env";
    EXPECT_EQ(PulseAuthorization().microphoneStatus(), AuthorizationStatus::authorized);
}
