/*
 * Checks how programs are run. PosixProcessRunner starts a program with its arguments as given,
 * with no shell between, gathers both output streams, and reports exit status, crash signal, start
 * failure and cancellation in a ProcessResult. ScriptedProcessRunner stands in by recording calls
 * and answering from a script function. startFirstAvailableDetached runs the first of several
 * commands that can be started. processGone polls a pid for a second to see that cancellation left
 * nothing running.
 */
#include "platform/linux/posix/PosixProcessRunner.h"
#include "platform/linux/qt/DetachedPrograms.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace quorvane;

TEST(PosixProcessRunner, PassesArgumentsVerbatimWithoutAShell) {
    PosixProcessRunner runner;
    // With sh -c, "sh" becomes $0 and the rest the positional parameters, each printed with a |
    // after it. A shell reparsing them would split "two words", run the $(...), strip the quotes
    // and lose the empty one, which shows as ||.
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

    // $$ is the shell's own pid, so it sends itself SIGSEGV.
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

// The child writes all of stdout before any stderr. A runner reading stdout to its end first would
// wait for an end that comes only at exit, while the child blocks on a full stderr pipe.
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
    // With no script the answer is not started, but the call is still recorded, hence two calls
    // below.
    EXPECT_FALSE(runner.run("/usr/bin/espeak-ng", {"-w", "f.wav"}).started);
    runner.script = [](const auto& call) {
        // Exits with the argument count, so {"a", "b"} gives status 2.
        return test::ScriptedProcessRunner::exited(call.arguments.size(), "text\n");
    };
    const ProcessResult r = runner.run("/bin/x", {"a", "b"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.standardOutput, "text\n");
    ASSERT_EQ(runner.calls.size(), 2);
    EXPECT_EQ(runner.calls[0].program, "/usr/bin/espeak-ng");
    EXPECT_EQ(runner.calls[1].arguments, (QStringList{"a", "b"}));
}

TEST(PosixProcessRunner, AStatusThatCannotBeReadIsNoSuccess) {
    // With SIGCHLD ignored the kernel reaps children itself and waitpid fails (ECHILD).
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    PosixProcessRunner runner;
    // The previous handler goes back right after this call, so no other test runs with SIGCHLD
    // ignored.
    const ProcessResult r = runner.run("/bin/sh", {"-c", "exit 3"});
    ::sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.succeeded());
    // -1 is the status for one that could not be read.
    EXPECT_EQ(r.exitStatus, -1);
    EXPECT_TRUE(r.standardError.startsWith("Cannot read the exit status of /bin/sh: "))
        << r.standardError.toStdString();
}

namespace {

// True when pid has ended within a second: gone, or a zombie (an orphan waits there for
// whoever reaps orphans in this session).
bool processGone(pid_t pid) {
    // 100 tries 10 ms apart give the one second.
    for (int i = 0; i < 100; ++i) {
        // kill with signal 0 sends nothing; ESRCH means no such process exists.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            // The state letter follows ") " after the command name, which may itself contain
            // parentheses, hence the last one.
            const qsizetype close = text.lastIndexOf(')');
            if (close >= 0 && text.mid(close + 2, 1) == "Z")
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(PosixProcessRunner, CancellingEndsTheProgramAndItsHelpers) {
    PosixProcessRunner runner;
    QTemporaryDir dir;
    const QString pids = dir.filePath("pids");
    struct Case {
        const char* name;
        QString script;
    };
    // A helper in the background keeps the output open; a stubborn program ignores SIGTERM.
    const Case cases[] = {
        {"sleeping helper", QString("sleep 30 & echo $! > '%1'; echo $$ >> '%1'; wait").arg(pids)},
        {"ignores SIGTERM",
         QString("trap '' TERM; echo $$ > '%1'; while :; do sleep 0.05; done").arg(pids)},
        {"closed its output", QString("exec >/dev/null 2>&1; echo $$ > '%1'; sleep 30").arg(pids)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so the canceller waits for this case's pids, not the previous case's.
        QFile::remove(pids);
        ProcessCancellation cancellation;
        std::thread canceller([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (QFileInfo(pids).size() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The extra 50 ms gives the script time to finish writing, as the first case appends a
            // second pid after the first line.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            cancellation.cancel();
        });
        QElapsedTimer timer;
        timer.start();
        const ProcessResult r = runner.run("/bin/sh", {"-c", c.script}, &cancellation);
        canceller.join();
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(r.succeeded());
        // Well under the 30 s the helpers would sleep, so cancelling did not wait them out.
        EXPECT_LT(timer.elapsed(), 5000);
        QFile file(pids);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // One pid per line; the first case gives the helper's and the shell's.
        const QList<QByteArray> started = file.readAll().trimmed().split('\n');
        ASSERT_FALSE(started.isEmpty());
        for (const QByteArray& pid : started)
            EXPECT_TRUE(processGone(pid.trimmed().toInt())) << pid.toStdString();
    }
    // A cancelled cancellation starts nothing.
    ProcessCancellation done;
    done.cancel();
    const ProcessResult r = runner.run("/bin/true", {}, &done);
    EXPECT_FALSE(r.started);
    EXPECT_TRUE(r.cancelled);
}

// A program started detached outlives us: it gets none of our standard streams (a terminal
// or pipe that may close under it) but /dev/null, and the first command found is the one run.
TEST(DetachedPrograms, GetDevNullForTheirStandardStreams) {
    QTemporaryDir dir;
    const QString seen = dir.filePath("seen");
    // The shell's own descriptors, read before anything is redirected.
    const QString script = "o=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); printf "
                           "'%s\\n' \"$o\" > '" +
                           seen + ".part' && mv '" + seen + ".part' '" + seen + "'";
    ASSERT_TRUE(startFirstAvailableDetached(
        {{"quorvane-no-such-program"}, {"sh", "-c", script}, {"false"}}));
    QElapsedTimer waited;
    waited.start();
    // Up to 10 s, as the detached program runs on its own schedule.
    while (!QFile::exists(seen) && waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QFile f(seen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the program did not run";
    EXPECT_EQ(f.readAll(), "/dev/null\n/dev/null\n/dev/null\n");
    // With only a missing program there is nothing to run, and the answer is false.
    EXPECT_FALSE(startFirstAvailableDetached({{"quorvane-no-such-program"}}));
}
