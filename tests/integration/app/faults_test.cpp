// Faults of the real components during a dictation of the real program: the sound server
// killed, the microphone unloaded, the local runtime killed, the private folder's disk
// full. Each ends the recording with the program's own message, leaves no private file,
// and the next dictation works.
#include "ActiveWindow.h"
#include "CompletedOnboarding.h"
#include "FakeMainQueue.h"
#include "LoopbackHttpServer.h"
#include "ProgramEnvironment.h"
#include "PulseTestServer.h"
#include "ReturningUserSession.h"
#include "Scripts.h"
#include "TargetWindow.h"
#include "ToggleSpacing.h"
#include "WaitUntil.h"
#include "platform/linux/posix/LocalInstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace quorvane;

namespace {

const QString kWorkingAgain = QStringLiteral("Working again.");

class FaultsTest : public test::ReturningUserSession {
protected:
    void SetUp() override {
        ReturningUserSession::SetUp();
        if (setUpStopped())
            return;
        runtimeDir = runtime.path();
    }
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        if (!mounted.isEmpty())
            ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
    }

    // Parakeet's model files (its runtime is an outside program), and a runtime that answers
    // kWorkingAgain once `healthy` exists and otherwise writes its process id and hangs.
    void installLocalModel() {
        const QString folder =
            home.path() + "/.local/share/Quorvane/Models/parakeet-tdt-0.6b-v3-int8";
        QDir().mkpath(folder);
        for (const char* file : {"vocab.txt", "config.json", "encoder-model.int8.onnx",
                                 "decoder_joint-model.int8.onnx"}) {
            QFile f(folder + "/" + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        test::writeScript(home.path() + "/resources/parakeet",
                          QString("#!/bin/sh\n"
                                  "if [ -e '%1' ]; then echo '%2'; exit 0; fi\n"
                                  "echo $$ > '%3'\nexec sleep 30\n")
                              .arg(healthyFlag(), kWorkingAgain, runtimePidFile()));
    }
    QString healthyFlag() const { return home.path() + "/healthy"; }
    QString runtimePidFile() const { return home.path() + "/runtime.pid"; }
    void makeRuntimeHealthy() {
        QFile flag(healthyFlag());
        ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    }

    void startApp(const QString& model) {
        if (runtimeDir != runtime.path()) { // a test's own runtime folder
            env = test::windowedProgramEnvironment(home.path(), runtimeDir);
            env.insert("PULSE_SERVER", pulse->address());
        }
        QProcess select;
        select.setProcessEnvironment(env);
        select.start(QUORVANE_PATH, {"select", model});
        ASSERT_TRUE(select.waitForFinished(20000));
        ASSERT_EQ(select.exitCode(), 0) << select.readAllStandardError().toStdString();
        ASSERT_TRUE(target.start());

        app.setProcessEnvironment(env);
        app.start(QUORVANE_PATH, {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(
            test::waitUntil([&] { return QFile::exists(folder() + "/instance.sock"); }, 15000))
            << "no instance socket";
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return test::xdotool({"search", "--onlyvisible", "--classname", "quorvane"});
            },
            15000))
            << "the pill did not appear";
        // A start shows the main window with the focus; the dictations go elsewhere, so
        // that must have happened before the target window is activated.
        ASSERT_TRUE(test::waitUntil(test::mainWindowActive, 15000))
            << "the main window did not come up focused";
    }
    QString folder() const { return runtimeDir + "/quorvane"; }
    // The private folder's files but the instance's own lock and socket.
    QStringList privateFiles() const {
        QStringList files = QDir(folder()).entryList(QDir::Files | QDir::System | QDir::Hidden);
        files.removeAll("instance.lock");
        files.removeAll("instance.sock");
        return files;
    }

    // Sends "toggle" through the channel, past the debounce of the one before; the reply text.
    QString toggle() {
        toggles.waitPastDebounce();
        test::FakeMainQueue queue;
        LocalInstanceChannel channel(queue, folder());
        const QString reply = channel.send("toggle", 3000).text;
        toggles.sent();
        return reply;
    }
    // True while the program has a record stream open on the sound server (the server's
    // own remap stream and its keep-alive reader do not count).
    bool programRecords() const {
        return pulse->pactl({"list", "source-outputs"})
            .contains("application.process.binary = \"quorvane\"");
    }
    bool waitForCapture(bool wanted = true) {
        return test::waitUntil([&] { return programRecords() == wanted; }, 5000);
    }
    // Waits for a line of the program's standard error that matches; the line, or empty.
    QString waitForMessage(const QString& pattern, int ms = 10000) {
        const QRegularExpression re(pattern);
        QString found;
        test::waitUntil(
            [&] {
                stderrText += QString::fromUtf8(app.readAllStandardError());
                for (const QString& line : stderrText.split('\n')) {
                    if (re.match(line).hasMatch()) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }

    // One local dictation through the toggle command: true when the runtime's words land
    // in the target window.
    bool dictateLocally() {
        const int before = int(target.lines().size());
        if (!test::xdotool({"windowactivate", "--sync", QString::number(target.windowId)}))
            return false;
        if (toggle() != "ok Recording started." || !waitForCapture())
            return false;
        if (toggle() != "ok Recording stopped.")
            return false;
        return target.waitForLine("text " + kWorkingAgain, before, 15000) >= 0;
    }

    QString runtimeDir;
    QString mounted;
    test::TargetWindow target;
    test::ToggleSpacing toggles;
    QProcess app;
    QString stderrText;
};

} // namespace

// The runtime dies under the transcription: its end is reported, and the next one works.
TEST_F(FaultsTest, RuntimeKilledDuringTheTranscription) {
    installLocalModel();
    startApp("parakeet-tdt-0.6b-v3-int8");
    ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", QString::number(target.windowId)}));
    ASSERT_EQ(toggle(), "ok Recording started.");
    ASSERT_TRUE(waitForCapture());
    ASSERT_EQ(toggle(), "ok Recording stopped.");
    qint64 runtimePid = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QFile f(runtimePidFile());
            return f.open(QIODevice::ReadOnly) && (runtimePid = f.readAll().trimmed().toLongLong());
        },
        10000))
        << "the runtime did not start";
    ASSERT_EQ(::kill(pid_t(runtimePid), SIGKILL), 0);
    const QString message = waitForMessage("^quorvane: dictation failed: ");
    EXPECT_FALSE(message.isEmpty()) << stderrText.toStdString();
    std::printf("runtime killed: %s\n", qPrintable(message));
    EXPECT_TRUE(test::waitUntil([&] { return privateFiles().isEmpty(); }, 3000))
        << privateFiles().join(' ').toStdString();

    makeRuntimeHealthy();
    EXPECT_TRUE(dictateLocally()) << target.lines().join('\n').toStdString();
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
}

// The microphone's source and the sink behind it are unloaded mid-recording, so no source
// at all is left; once they are back, dictation works again.
TEST_F(FaultsTest, SourceUnloadedMidRecordingLiveAndLocal) {
    installLocalModel();
    makeRuntimeHealthy();
    startApp("parakeet-tdt-0.6b-v3-int8");
    for (const char* model : {"apple-en-US-ondevice", "parakeet-tdt-0.6b-v3-int8"}) {
        SCOPED_TRACE(model);
        test::FakeMainQueue queue;
        LocalInstanceChannel channel(queue, folder());
        ASSERT_TRUE(channel.send(QString("select ") + model, 3000).text.startsWith("ok"));
        ASSERT_EQ(toggle(), "ok Recording started.");
        ASSERT_TRUE(waitForCapture());
        const int remap = pulse->moduleIndex("module-remap-source");
        const int sink = pulse->moduleIndex("module-null-sink");
        ASSERT_GE(remap, 0);
        ASSERT_GE(sink, 0);
        bool ok = false;
        pulse->pactl({"unload-module", QString::number(remap)}, &ok);
        ASSERT_TRUE(ok);
        pulse->pactl({"unload-module", QString::number(sink)}, &ok);
        ASSERT_TRUE(ok);
        const QString message = waitForMessage("^quorvane: dictation failed: ");
        EXPECT_FALSE(message.isEmpty()) << stderrText.toStdString();
        std::printf("%s, source unloaded: %s\n", model, qPrintable(message));
        EXPECT_TRUE(waitForCapture(false)) << "the recording went on";
        stderrText.clear();
        EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();

        pulse->pactl({"load-module", "module-null-sink", "sink_name=quorvane_feed", "rate=48000",
                      "channels=1"},
                     &ok);
        ASSERT_TRUE(ok);
        pulse->pactl({"load-module", "module-remap-source", "source_name=quorvane_mic",
                      "master=quorvane_feed.monitor"},
                     &ok);
        ASSERT_TRUE(ok);
        pulse->pactl({"set-default-source", "quorvane_mic"}, &ok);
        ASSERT_TRUE(ok);
    }
    EXPECT_TRUE(dictateLocally()) << target.lines().join('\n').toStdString();
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
}

// The private folder lives on a small disk that the recording fills.
TEST_F(FaultsTest, PrivateFolderDiskFullDuringALocalRecording) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small disk needs root";
    const QString disk = home.path() + "/small-runtime";
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                      "size=256k,mode=0700"),
              0)
        << std::strerror(errno);
    mounted = disk; // unmounted by TearDown on every path
    runtimeDir = disk;
    installLocalModel();
    startApp("parakeet-tdt-0.6b-v3-int8");
    ASSERT_EQ(toggle(), "ok Recording started.");
    ASSERT_TRUE(waitForCapture());
    // 48 kHz mono float fills 256 KiB in well under two seconds.
    const QString message = waitForMessage("^quorvane: dictation failed: ", 10000);
    EXPECT_FALSE(message.isEmpty()) << stderrText.toStdString();
    std::printf("private folder full: %s\n", qPrintable(message));
    EXPECT_TRUE(message.endsWith(": No space left on device.")) << message.toStdString();
    EXPECT_TRUE(waitForCapture(false)) << "the recording went on";
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();

    makeRuntimeHealthy();
    EXPECT_TRUE(dictateLocally()) << target.lines().join('\n').toStdString();
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
    app.kill();
    app.waitForFinished(5000);
}

// The sound server dies mid-recording (live and local); once a server is back on the same
// address, dictation works again.
TEST_F(FaultsTest, SoundServerKilledMidRecordingLiveAndLocal) {
    installLocalModel();
    makeRuntimeHealthy();
    startApp("parakeet-tdt-0.6b-v3-int8");
    for (const char* model : {"apple-en-US-ondevice", "parakeet-tdt-0.6b-v3-int8"}) {
        SCOPED_TRACE(model);
        test::FakeMainQueue queue;
        LocalInstanceChannel channel(queue, folder());
        ASSERT_TRUE(channel.send(QString("select ") + model, 3000).text.startsWith("ok"));
        ASSERT_EQ(toggle(), "ok Recording started.");
        ASSERT_TRUE(waitForCapture());
        pulse->kill();
        const QString message = waitForMessage("^quorvane: dictation failed: ");
        EXPECT_FALSE(message.isEmpty()) << stderrText.toStdString();
        std::printf("%s, sound server killed: %s\n", model, qPrintable(message));
        stderrText.clear();
        EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
        ASSERT_TRUE(pulse->restart()) << pulse->errorText().toStdString();
    }
    EXPECT_TRUE(dictateLocally()) << target.lines().join('\n').toStdString();
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
}

// The models folder is on a read-only disk: a download says why it failed and leaves
// nothing, and dictation with the model already there goes on working.
TEST_F(FaultsTest, ReadOnlyModelsFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a read-only disk needs root";
    const QString models = home.path() + "/.local/share/Quorvane/Models";
    ASSERT_TRUE(QDir().mkpath(models));
    const QByteArray where = QFile::encodeName(models);
    ASSERT_EQ(::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m"), 0)
        << std::strerror(errno);
    mounted = models; // unmounted by TearDown on every path
    installLocalModel();
    makeRuntimeHealthy();
    ASSERT_EQ(::mount("tmpfs", where.constData(), "tmpfs",
                      MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, "size=1m"),
              0)
        << std::strerror(errno);
    startApp("parakeet-tdt-0.6b-v3-int8");

    // A model on offer from a loopback hub of the test's own.
    test::LoopbackHttpServer hub;
    const qint64 size = 64 * 1024;
    test::LoopbackHttpServer::Response body;
    body.generatedBytes = size;
    hub.serve("/hollewain/whisper.cpp/resolve/main/test-download-ro.bin", body);
    QProcessEnvironment downloadEnv = env;
    downloadEnv.insert("QUORVANE_MODEL_HUB", hub.baseURL());
    downloadEnv.insert("QUORVANE_TEST_DOWNLOAD_MODEL",
                       QString("test-download-ro.bin:%1:%2")
                           .arg(size)
                           .arg(QString::fromLatin1(
                               QCryptographicHash::hash(test::LoopbackHttpServer::generated(size),
                                                        QCryptographicHash::Sha256)
                                   .toHex())));
    QProcess download;
    download.setProcessEnvironment(downloadEnv);
    download.start(QUORVANE_PATH, {"download", "test-download"});
    ASSERT_TRUE(test::waitUntil([&] { return download.state() == QProcess::NotRunning; }, 30000));
    const QString err = QString::fromUtf8(download.readAllStandardError());
    std::printf("read-only models folder, download: %s", qPrintable(err));
    EXPECT_EQ(download.exitCode(), 1);
    EXPECT_TRUE(err.startsWith("Download failed: ")) << err.toStdString();
    EXPECT_TRUE(err.contains("Read-only file system")) << err.toStdString();
    EXPECT_EQ(QDir(models).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                     QDir::System),
              QStringList{"parakeet-tdt-0.6b-v3-int8"});

    EXPECT_TRUE(dictateLocally()) << target.lines().join('\n').toStdString();
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
    app.kill();
    app.waitForFinished(5000);
}
