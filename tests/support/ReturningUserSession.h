#pragma once

#include "CompletedOnboarding.h"
#include "ProgramEnvironment.h"
#include "PulseTestServer.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace quorvane::test {

// A test of the real program in the test session (scripts/test-env) as a returning user:
// a private PulseAudio of its own, fresh home and runtime folders, and the environment
// that starts the program with the pill and the main window at once. Skipped outside the
// session. A SetUp of its own calls this one first and returns when it skipped or failed.
class ReturningUserSession : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !PulseTestServer::sessionHasPulse())
            GTEST_SKIP() << "needs the test session (scripts/test-env)";
        pulse = std::make_unique<PulseTestServer>();
        ASSERT_TRUE(pulse->isRunning()) << pulse->errorText().toStdString();
        env = windowedProgramEnvironment(home.path(), runtime.path());
        env.insert(QStringLiteral("PULSE_SERVER"), pulse->address());
        ASSERT_TRUE(markOnboardingComplete(env));
    }
    // True when SetUp skipped the test or failed, so a derived SetUp should stop.
    static bool setUpStopped() { return IsSkipped() || HasFatalFailure(); }

    std::unique_ptr<PulseTestServer> pulse;
    QTemporaryDir home, runtime;
    QProcessEnvironment env;
};

} // namespace quorvane::test
