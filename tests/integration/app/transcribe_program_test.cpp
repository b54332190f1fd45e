// The transcribe subcommand of the real program, as a user runs it: its own platform,
// configured by the environment, with a fake local runtime or the built-in recognizer.
#include "AudioFixture.h"
#include "FakePaths.h"
#include "Scripts.h"
#include "WaitUntil.h"
#include "models/ModelPreferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

constexpr char kParakeet[] = "parakeet-tdt-0.6b-v3-int8";

class TranscribeCommandTest : public testing::Test {
protected:
    TranscribeCommandTest()
        : work(paths.root() + "/work") {
        QDir().mkpath(work);
        recording = work + "/meeting.caf";
        EXPECT_TRUE(writeTone(recording, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 2, 1.0));
    }

    static STTModel model(const char* id) { return *ModelPreferences::modelFor(id); }
    // A fake Parakeet runtime (an outside program, unlike the built-in whisper) in the
    // resource folder that records its arguments, then runs body.
    void installRuntime(const QString& body) {
        writeScript(paths.resources + "/parakeet",
                    QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/args.txt'\n").arg(work) +
                        body + "\n");
    }
    // What the last fake runtime run recorded; empty list when none ran.
    QStringList recordedArguments() const {
        QFile f(work + "/args.txt");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(f.readAll());
        text.chop(1); // the last line break
        return text.split('\n');
    }

    // The environment of a user whose Parakeet INT8 model files are downloaded, with the
    // folders of the fixture; the private folder is `runtime`/quorvane.
    QProcessEnvironment parakeetEnvironment() {
        const QString data = paths.root() + "/xdg-data";
        const QString folder = data + "/Quorvane/Models/" + *model(kParakeet).fileName();
        QDir().mkpath(folder);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char* file : {"vocab.txt", "config.json", "encoder-model.int8.onnx",
                                 "decoder_joint-model.int8.onnx"})
            QFile(folder + "/" + file).open(QIODevice::WriteOnly);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", paths.home);
        env.insert("XDG_DATA_HOME", data);
        env.insert("XDG_CONFIG_HOME", paths.root() + "/xdg-config");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QUORVANE_RESOURCE_DIR", paths.resources);
        return env;
    }

    FakePaths paths;
    QString work; // a folder of the test's own, outside the private folder
    const QString runtime = paths.root() + "/xdg-runtime";
    QString recording;
};

} // namespace

// The real program, as a user runs it: its own platform, configured by the environment.
TEST_F(TranscribeCommandTest, TheProgramTranscribesAFileFromTheCommandLine) {
    installRuntime("echo 'Spoken words.'");
    QProcess program;
    program.setProcessEnvironment(parakeetEnvironment());
    program.start(QStringLiteral(QUORVANE_PATH), {"transcribe", recording, "--model", kParakeet});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.readAllStandardOutput(), "Spoken words.\n");
    EXPECT_TRUE(QFile::exists(recording));
    EXPECT_TRUE(recordedArguments().value(1).startsWith(runtime + "/quorvane/quorvane_local_"));
    EXPECT_EQ(QDir(runtime + "/quorvane").entryList(QDir::Files), QStringList());

    program.start(QStringLiteral(QUORVANE_PATH), {"transcribe", recording, "--model", "nope"});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardError(), "Unknown model: nope\n");
}

// Ctrl+C or SIGTERM while the runtime works: the runtime and its helpers are ended, no
// private file stays, and the program ends by the signal it got.
TEST_F(TranscribeCommandTest, ATerminatedProgramEndsItsRuntimeAndLeavesNoPrivateFile) {
    const QString pids = work + "/pids";
    installRuntime(QString("sleep 5 & echo $! > '%1'; echo $$ >> '%1'; wait").arg(pids));
    const QProcessEnvironment env = parakeetEnvironment();

    const std::tuple<QStringList, int> cases[] = {
        {{"transcribe", recording, "--model", kParakeet}, SIGTERM},
        {{"transcribe", recording, "--model", kParakeet}, SIGINT},
        {{"test-model", kParakeet}, SIGTERM},
    };
    for (const auto& [args, signal] : cases) {
        SCOPED_TRACE(args.first().toStdString() + " " + std::to_string(signal));
        QFile::remove(pids);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORVANE_PATH), args);
        ASSERT_TRUE(program.waitForStarted(10000));
        waitUntil([&] { return QFileInfo(pids).size() > 0; }, 20000);
        ASSERT_GT(QFileInfo(pids).size(), 0) << "the runtime did not start";
        EXPECT_FALSE(QDir(runtime + "/quorvane").entryList(QDir::Files).isEmpty());
        ::kill(static_cast<pid_t>(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(4000)) << "the 5 s runtime was waited for";
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(program.exitCode(), signal); // the signal that ended it
        EXPECT_EQ(program.readAllStandardOutput(), "");
        EXPECT_EQ(QDir(runtime + "/quorvane").entryList(QDir::Files | QDir::Hidden), QStringList());
        QFile file(pids);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The whole group got the signal; a grandchild may take a moment to be scheduled
        // and die after the program itself has gone.
        for (const QByteArray& pid : file.readAll().trimmed().split('\n')) {
            waitUntil([&] { return processEnded(pid.toLongLong()); }, 3000);
            EXPECT_TRUE(processEnded(pid.toLongLong())) << "runtime process " << pid.toStdString();
        }
    }
    EXPECT_TRUE(QFile::exists(recording)); // the user's file is never touched
}

// A live model hears the file through the built-in recognizer.
TEST_F(TranscribeCommandTest, TheProgramRecognizesAFileWithTheBuiltInRecognizer) {
    QFile raw("/usr/share/pocketsphinx/test/data/goforward.raw");
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData());
    const QString wav = work + "/goforward.wav";
    ASSERT_TRUE(writeAudio(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, bytes.size() / 2,
                           [&](int, long long frame) { return samples[frame] / 32768.0f; }));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", paths.home);
    env.insert("XDG_DATA_HOME", paths.root() + "/xdg-data");
    env.insert("XDG_CONFIG_HOME", paths.root() + "/xdg-config");
    program.setProcessEnvironment(env);
    const std::tuple<QStringList, int, QByteArray, QByteArray> cases[] = {
        {{"transcribe", wav}, 0, "go forward ten meters\n", ""}, // the default model
        {{"transcribe", wav, "--model", "apple-en-US-server"}, 0, "go forward ten meters\n", ""},
        {{"transcribe", wav, "--model", "apple-de-DE-ondevice"},
         1,
         "",
         "Speech recognizer unavailable for Built-in Speech German - On-Device\n"},
        {{"transcribe", work + "/missing.wav"},
         1,
         "",
         "Cannot read " + work.toUtf8() + "/missing.wav: No such file or directory.\n"},
    };
    for (const auto& [args, status, out, err] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        program.start(QStringLiteral(QUORVANE_PATH), args);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitCode(), status);
        EXPECT_EQ(program.readAllStandardOutput(), out);
        EXPECT_EQ(program.readAllStandardError(), err);
    }
    EXPECT_TRUE(QFile::exists(wav));

    // A file name that is not UTF-8 is opened by its bytes.
    const QByteArray odd = QFile::encodeName(work) + "/go\xff.wav";
    ASSERT_EQ(::link(QFile::encodeName(wav).constData(), odd.constData()), 0);
    program.start("/bin/sh", {"-c", "exec \"$0\" transcribe \"$(printf '%s/go\\377.wav' \"$1\")\"",
                              QStringLiteral(QUORVANE_PATH), work});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.readAllStandardError(), "");
    EXPECT_EQ(program.readAllStandardOutput(), "go forward ten meters\n");
    // QTemporaryDir cannot remove a name that is not UTF-8.
    EXPECT_EQ(::unlink(odd.constData()), 0);
}
