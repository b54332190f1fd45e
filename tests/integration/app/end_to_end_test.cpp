// Dictation from the hotkey to the text in another program's window, with every
// component real and nothing but the program's own binary under test.
#include "ActiveWindow.h"
#include "CompletedOnboarding.h"
#include "ProgramEnvironment.h"
#include "PulseTestServer.h"
#include "ReturningUserSession.h"
#include "Scripts.h"
#include "TargetWindow.h"
#include "WaitUntil.h"
#include "WhisperModelWriter.h"
#include "models/ModelPreferences.h"
#include "models/ModelRuntimes.h"
#include "platform/linux/posix/LocalInstanceChannel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace quorvane;
using quorvane::test::writeScript;

namespace {

const QString kGoForward = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");

class EndToEndTest : public test::ReturningUserSession {
protected:
    void SetUp() override {
        // No session bus, so no tray host: the pill and the hotkeys must do.
        ReturningUserSession::SetUp();
        if (setUpStopped())
            return;
        ASSERT_TRUE(target.start());
    }
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    QString modelsFolder() const { return home.path() + "/.local/share/Quorvane/Models"; }
    // Puts a whisper model with random weights where the program looks for the file of
    // `id`; whisper.cpp is built into the program.
    void installWhisper(const char* id, const test::WhisperModelShape& shape) {
        QDir().mkpath(modelsFolder());
        QString error;
        ASSERT_TRUE(test::writeWhisperModel(
            modelsFolder() + "/" + *ModelPreferences::modelFor(id)->fileName(), shape, 5, &error))
            << error.toStdString();
    }
    // Parakeet's model files; its runtime, an outside program, is the test's own script in
    // resources/parakeet.
    void installParakeet() {
        const QString folder = modelsFolder() + "/parakeet-tdt-0.6b-v3-int8";
        QDir().mkpath(folder);
        for (const char* file : {"vocab.txt", "config.json", "encoder-model.int8.onnx",
                                 "decoder_joint-model.int8.onnx"}) {
            QFile f(folder + "/" + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // The seconds of processor time the program has used.
    double appCpuSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(app.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
               double(sysconf(_SC_CLK_TCK));
    }

    // Starts quorvane as a user would and waits for its pill.
    void startApp() {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QUORVANE_PATH, {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil([&] { return socketExists(); }, 10000)) << "no instance socket";
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return test::xdotool({"search", "--onlyvisible", "--classname", "quorvane"});
            },
            10000))
            << "the pill did not appear";
        // A start shows the main window with the focus; the dictations below go elsewhere.
        ASSERT_TRUE(test::waitUntil(test::mainWindowActive, 10000))
            << "the main window did not come up focused";
        // The main window may take the focus back while it settles: the target must keep it
        // for a moment before the dictations start.
        ASSERT_TRUE(test::keepFocusOn(target.windowId))
            << "the target window did not keep the focus";
    }
    bool socketExists() const { return QFile::exists(runtime.path() + "/quorvane/instance.sock"); }
    int runCli(const QStringList& args, QString* err = nullptr, QString* out = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QUORVANE_PATH, args);
        p.waitForFinished(20000);
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitCode();
    }
    // Starts a second copy of the app and waits for it to leave; its exit status, or -1
    // when it is still running after `ms`.
    int runSecondCopy(QString* err, int ms = 15000) {
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QUORVANE_PATH, {});
        if (!second.waitForFinished(ms)) {
            second.kill();
            second.waitForFinished(5000);
            return -1;
        }
        *err = QString::fromUtf8(second.readAllStandardError());
        return second.exitCode();
    }
    // One dictation by hotkey; how many times the words landed in the target window by the
    // end of the program's paste, when it puts back the clipboard the user had.
    int dictateByHotkey() {
        const QString usersClipboard = QStringLiteral("the user's clipboard");
        if (target.ask("set-clipboard " + usersClipboard, "clipboard-set").isEmpty())
            return -1;
        const int before = target.lines().size();
        if (!test::xdotool({"key", "ctrl+shift+space"}) || !waitForCapture() ||
            !pulse->play(kGoForward, 16000, 1) || !test::xdotool({"key", "ctrl+shift+space"}))
            return -1;
        if (target.waitForLine("text Go forward ten meters", before, 10000) < 0)
            return 0;
        EXPECT_TRUE(test::waitUntil(
            [&] { return target.ask("clipboard?", "clipboard ") == "clipboard " + usersClipboard; },
            5000))
            << "the clipboard was not put back after the paste";
        return int(target.lines().mid(before).count("text Go forward ten meters"));
    }
    // Waits until the app has opened a record stream on the microphone.
    bool waitForCapture() {
        return test::waitUntil(
            [&] {
                return !pulse->pactl({"list", "short", "source-outputs"}).isEmpty();
            },
            5000);
    }
    QStringList privateFiles() const {
        return QDir(runtime.path() + "/quorvane").entryList(QDir::Files | QDir::System);
    }

    test::TargetWindow target;
    QProcess app;
};

} // namespace

TEST_F(EndToEndTest, HotkeyDictationLandsInTheFocusedWindow) {
    startApp();
    const int before = target.lines().size();
    ASSERT_TRUE(test::xdotool({"key", "ctrl+shift+space"}));
    ASSERT_TRUE(waitForCapture());
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1));
    ASSERT_TRUE(test::xdotool({"key", "ctrl+shift+space"}));
    EXPECT_GE(target.waitForLine("text Go forward ten meters", before, 10000), 0)
        << target.lines().join('\n').toStdString();
    // The hotkeys themselves never reached the window.
    for (const QString& line : target.lines().mid(before))
        EXPECT_FALSE(line.startsWith("key 32 ")) << line.toStdString();
}

TEST_F(EndToEndTest, ToggleCommandDrivesTheSameRoundTripAndASecondCopyStepsAside) {
    startApp();
    // A second copy hands over to the first and leaves.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QUORVANE_PATH, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.state(), QProcess::Running);
    ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", QString::number(target.windowId)}));

    const int before = target.lines().size();
    EXPECT_EQ(runCli({"toggle"}), 0);
    ASSERT_TRUE(waitForCapture());
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1));
    EXPECT_EQ(runCli({"toggle"}), 0);
    EXPECT_GE(target.waitForLine("text Go forward ten meters", before, 10000), 0)
        << target.lines().join('\n').toStdString();
}

// A running instance that does not answer (stopped, or busy) keeps its place: a second
// copy says so and leaves instead of taking over, and each key press still acts once.
TEST_F(EndToEndTest, ASecondCopyLeavesAStoppedInstanceAlone) {
    startApp();
    ASSERT_EQ(::kill(pid_t(app.processId()), SIGSTOP), 0);
    QString err;
    const int status = runSecondCopy(&err);
    ::kill(pid_t(app.processId()), SIGCONT);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "Quorvane is running but not responding.\n");
    EXPECT_TRUE(socketExists());
    // The request the second copy gave up on is still read once the instance runs again: it
    // brings the main window forward, after which the user goes back to the target.
    EXPECT_TRUE(test::waitUntil(test::mainWindowActive, 5000));

    ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", QString::number(target.windowId)}));
    EXPECT_EQ(dictateByHotkey(), 1) << target.lines().join('\n').toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
}

// Idle connections by the thousand, past the instance's descriptor limit, neither close
// the channel nor let a second instance start.
TEST_F(EndToEndTest, ThousandsOfIdleClientsDoNotSilenceTheInstance) {
    startApp();
    const pid_t pid = pid_t(app.processId());
    // The instance gets a descriptor limit far below the flood: room for the clients it
    // serves at once and for the rest of the program, so only the bound on clients keeps
    // it listening. This test gets room for its own clients.
    rlimit original{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &original), 0);
    const rlim_t open =
        rlim_t(QDir(QString("/proc/%1/fd").arg(pid)).entryList(QDir::System).size());
    const rlimit tight{open + 2 * LocalInstanceChannel::maxClients, original.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0);
    constexpr int kClients = 1100;
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_cur < kClients + 200) {
        own.rlim_cur = std::min<rlim_t>(own.rlim_max, kClients + 200);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    }

    const QByteArray path = QFile::encodeName(runtime.path() + "/quorvane/instance.sock");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    std::vector<int> clients;
    QElapsedTimer t;
    t.start();
    while (int(clients.size()) < kClients && t.elapsed() < 60000) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            clients.push_back(fd);
            continue;
        }
        ASSERT_EQ(errno, EAGAIN) << std::strerror(errno); // a full backlog: wait a moment
        ::close(fd);
        ::usleep(2000);
    }
    ASSERT_EQ(int(clients.size()), kClients);

    QString out, err;
    EXPECT_EQ(runCli({"toggle"}, &err, &out), 0) << err.toStdString();
    EXPECT_EQ(out, "Recording started.\n");
    EXPECT_EQ(runSecondCopy(&err), 0) << err.toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_TRUE(socketExists());
    for (int fd : clients)
        ::close(fd);
    ::prlimit(pid, RLIMIT_NOFILE, &original, nullptr);
}

TEST_F(EndToEndTest, ToggleWithoutARunningInstanceFails) {
    QString err;
    EXPECT_EQ(runCli({"toggle"}, &err), 1);
    EXPECT_EQ(err, "Quorvane is not running.\n");
}

TEST_F(EndToEndTest, TerminationDuringALocalRecordingPastesNothingAndLeavesNoFile) {
    // A local model whose runtime would paste if it were ever run.
    installWhisper("whisper-tiny-en-q5", test::WhisperModelShape::tiny());
    ASSERT_EQ(runCli({"select", "whisper-tiny-en-q5"}), 0);

    startApp();
    const int before = target.lines().size();
    ASSERT_TRUE(test::xdotool({"key", "ctrl+shift+space"}));
    ASSERT_TRUE(waitForCapture());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return privateFiles().filter(QRegularExpression("^quorvane_local_.*\\.caf$")).size() ==
                   1;
        },
        5000))
        << privateFiles().join(' ').toStdString();
    app.terminate(); // SIGTERM
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // Whatever it pasted before it left reaches the window before a key pressed now.
    ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", QString::number(target.windowId)}));
    ASSERT_TRUE(target.settle());
    for (const QString& line : target.lines().mid(before))
        EXPECT_FALSE(line.startsWith("text ")) << line.toStdString();
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
}

TEST_F(EndToEndTest, TerminationDuringALocalTranscriptionEndsTheRuntimeAndLeavesNoFile) {
    // An outside runtime that takes 5 s, with a helper of its own, and would paste if it
    // finished.
    installParakeet();
    const QString pids = home.path() + "/runtime.pids";
    test::writeScript(home.path() + "/resources/parakeet",
                      QString("#!/bin/sh\nsleep 5 & echo $! > '%1'; echo $$ >> '%1'; wait\n"
                              "echo must not be pasted\n")
                          .arg(pids));
    ASSERT_EQ(runCli({"select", "parakeet-tdt-0.6b-v3-int8"}), 0);

    startApp();
    const int before = target.lines().size();
    ASSERT_TRUE(test::xdotool({"key", "ctrl+shift+space"}));
    ASSERT_TRUE(waitForCapture());
    test::waitUntil([] { return false; }, 500);              // half a second of recorded audio
    ASSERT_TRUE(test::xdotool({"key", "ctrl+shift+space"})); // stop: the runtime starts
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(pids).size() > 0; }, 10000))
        << "the runtime did not start";
    EXPECT_FALSE(privateFiles().isEmpty()); // the converted audio the runtime reads
    app.terminate();                        // SIGTERM
    ASSERT_TRUE(app.waitForFinished(4000)) << "the 5 s runtime was waited for";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
    QFile file(pids);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole group got the signal; a grandchild may take a moment to die after the
    // program itself has gone.
    for (const QByteArray& pid : file.readAll().trimmed().split('\n')) {
        test::waitUntil([&] { return test::processEnded(pid.toLongLong()); }, 3000);
        EXPECT_TRUE(test::processEnded(pid.toLongLong()))
            << "runtime process " << pid.toStdString();
    }
    ASSERT_TRUE(target.settle()); // whatever was on its way to the window has arrived
    for (const QString& line : target.lines().mid(before))
        EXPECT_FALSE(line.startsWith("text ")) << line.toStdString();
}

TEST_F(EndToEndTest, TerminationDuringABuiltInWhisperRunEndsItAtOnceAndLeavesNoFile) {
    if (!WhisperRuntime::isBuiltIn())
        GTEST_SKIP() << "built without whisper.cpp";
    // The base model's dimensions: seconds of work, which the stop must not wait for.
    installWhisper("whisper-base-en-q5", test::WhisperModelShape::base());
    ASSERT_EQ(runCli({"select", "whisper-base-en-q5"}), 0);

    startApp();
    const int before = target.lines().size();
    ASSERT_TRUE(test::xdotool({"key", "ctrl+shift+space"}));
    ASSERT_TRUE(waitForCapture());
    test::waitUntil([] { return false; }, 1000);             // a second of recorded audio
    ASSERT_TRUE(test::xdotool({"key", "ctrl+shift+space"})); // stop: whisper starts
    const double atStop = appCpuSeconds();
    ASSERT_TRUE(test::waitUntil([&] { return appCpuSeconds() >= atStop + 1.5; }, 60000))
        << "whisper did not get under way";
    app.terminate(); // SIGTERM
    ASSERT_TRUE(app.waitForFinished(4000)) << "the whisper run was waited for";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
    ASSERT_TRUE(target.settle());
    for (const QString& line : target.lines().mid(before))
        EXPECT_FALSE(line.startsWith("text ")) << line.toStdString();
}

TEST_F(EndToEndTest, StartRemovesPrivateFilesLeftByAKilledRun) {
    const QString folder = runtime.path() + "/quorvane";
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString left = "quorvane_local_0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.caf";
    const QString notOurs = "notes.txt";
    for (const QString& name : {left, notOurs}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("speech");
    }
    startApp();
    EXPECT_EQ(privateFiles().filter(QRegularExpression("^quorvane_local_")), QStringList());
    EXPECT_TRUE(QFile::exists(folder + "/" + notOurs));
}
