#include "platform/linux/PosixProcessRunner.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace quorvane;

TEST(PosixProcessRunner, PassesArgumentsVerbatimWithoutAShell) {
    PosixProcessRunner runner;
    const QStringList args{
        "-c", "printf '%s|' \"$@\"", "sh", "two words", "$(touch /tmp/x)", "'quoted'", "", "ü"};
    const ProcessResult r = runner.run("/bin/sh", args);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(QString::fromUtf8(r.standardOutput), "two words|$(touch /tmp/x)|'quoted'||ü|");
}

TEST(PosixProcessRunner, ReportsExitStatusSignalsAndStartFailures) {
    PosixProcessRunner runner;
    const ProcessResult failed = runner.run("/bin/sh", {"-c", "echo oops >&2; exit 3"});
    EXPECT_TRUE(failed.started);
    EXPECT_FALSE(failed.succeeded());
    EXPECT_EQ(failed.exitStatus, 3);
    EXPECT_EQ(failed.standardError, "oops\n");

    const ProcessResult killed = runner.run("/bin/sh", {"-c", "kill -SEGV $$"});
    EXPECT_TRUE(killed.crashed);
    EXPECT_EQ(killed.terminationSignal, SIGSEGV);
    EXPECT_FALSE(killed.succeeded());

    const ProcessResult missing = runner.run("/nonexistent/program", {});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.startError.isEmpty());

    const ProcessResult noStdin = runner.run("/bin/cat", {});
    EXPECT_TRUE(noStdin.succeeded()); // standard input is /dev/null, so cat ends
}

TEST(PosixProcessRunner, DrainsChattyChildrenOnBothPipes) {
    PosixProcessRunner runner;
    // 4 MB on each stream, far more than a pipe buffer, before exiting.
    const ProcessResult r = runner.run(
        "/bin/sh", {"-c", "head -c 4194304 /dev/zero; head -c 4194304 /dev/zero >&2; exit 0"});
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.standardOutput.size(), 4194304);
    EXPECT_EQ(r.standardError.size(), 4194304);
}

#include "ScriptedProcessRunner.h"

TEST(ScriptedProcessRunner, RecordsCallsAndAnswersFromItsScript) {
    test::ScriptedProcessRunner runner;
    EXPECT_FALSE(runner.run("/usr/bin/espeak-ng", {"-w", "f.wav"}).started);
    runner.script = [](const auto& call) {
        return test::ScriptedProcessRunner::exited(call.arguments.size(), "text\n");
    };
    const ProcessResult r = runner.run("/bin/x", {"a", "b"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.standardOutput, "text\n");
    ASSERT_EQ(runner.calls.size(), 2);
    EXPECT_EQ(runner.calls[0].program, "/usr/bin/espeak-ng");
    EXPECT_EQ(runner.calls[1].arguments, (QStringList{"a", "b"}));
}
