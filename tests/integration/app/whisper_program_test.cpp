// The real program with whisper.cpp built in, on model files with random weights
// (WhisperModelWriter): `transcribe` and `test-model` end with the runtime's text or the
// program's own message, the same text as whisper-cli of the same source gives, and a
// terminated run ends at once and leaves nothing behind.
#include "AudioFixture.h"
#include "FakePaths.h"
#include "WaitUntil.h"
#include "WhisperModelWriter.h"
#include "models/ModelPreferences.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <thread>

using namespace quorvane;
using namespace quorvane::test;

namespace {

constexpr char kTiny[] = "whisper-tiny-en-q5";

// The seconds of processor time a process has used, from /proc.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           double(sysconf(_SC_CLK_TCK));
}

struct Outcome {
    int code = -1;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QString out, err;
};

class WhisperProgramTest : public testing::Test {
protected:
    WhisperProgramTest() {
        QDir().mkpath(models);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", paths.home);
        env.insert("XDG_DATA_HOME", paths.root() + "/xdg-data");
        env.insert("XDG_CONFIG_HOME", paths.root() + "/xdg-config");
        env.insert("XDG_RUNTIME_DIR", runtime);
        // No whisper-cli anywhere the program looks first: the built-in runtime answers.
        env.insert("QUORVANE_RESOURCE_DIR", paths.resources);
    }

    static STTModel model(const char* id) { return *ModelPreferences::modelFor(id); }
    QString modelFile(const char* id) const { return models + "/" + *model(id).fileName(); }
    void installModel(const char* id, const WhisperModelShape& shape, std::uint32_t seed) {
        QString error;
        ASSERT_TRUE(writeWhisperModel(modelFile(id), shape, seed, &error)) << error.toStdString();
    }
    // seconds of a tone with a noise burst, 16 kHz mono 16-bit: what whisper-cli reads too.
    QString writeRecording(const QString& name, double seconds) {
        const QString path = paths.root() + "/" + name;
        EXPECT_TRUE(writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1,
                               (long long)(seconds * 16000), [](int, long long f) {
                                   const double t = double(f) / 16000.0;
                                   return float(0.3 * std::sin(2 * M_PI * 220 * t) *
                                                (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t)));
                               }));
        return path;
    }
    Outcome run(const QString& program, const QStringList& args, int timeoutMs = 120000) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
        return {p.exitCode(), p.exitStatus(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    Outcome quorvane(const QStringList& args) { return run(QStringLiteral(QUORVANE_PATH), args); }
    QStringList privateFiles() const {
        return QDir(runtime + "/quorvane").entryList(QDir::Files | QDir::Hidden);
    }

    FakePaths paths;
    const QString models = paths.root() + "/xdg-data/Quorvane/Models";
    const QString runtime = paths.root() + "/xdg-runtime";
    QProcessEnvironment env;
};

} // namespace

TEST_F(WhisperProgramTest, TranscribeGivesTheTextWhisperCliGivesOnTheSameModelAndFile) {
    installModel(kTiny, WhisperModelShape::tiny(), 7);
    const QString recording = writeRecording("speech.wav", 3.0);

    const Outcome first = quorvane({"transcribe", recording, "--model", kTiny});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_EQ(first.err, "");
    const Outcome again = quorvane({"transcribe", recording, "--model", kTiny});
    EXPECT_EQ(again.out, first.out);
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();

    // whisper-cli of the same source, with the decoding the program uses (whisper-cli's
    // own defaults) and the same threads.
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    const Outcome cli = run(QStringLiteral(QUORVANE_WHISPER_CLI_PATH),
                            {"-m", modelFile(kTiny), "-f", recording, "-nt", "-np", "-l", "en",
                             "-t", QString::number(threads)});
    ASSERT_EQ(cli.code, 0) << cli.err.toStdString();
    EXPECT_EQ(first.out, cli.out.trimmed() + "\n");
    // Random weights hear words all the same; the comparison means something.
    EXPECT_FALSE(first.out.trimmed().isEmpty());

    // The catalog says the model is ready with nothing installed.
    const Outcome list = quorvane({"models"});
    EXPECT_TRUE(list.out.contains("whisper-tiny-en-q5\tReady\t")) << list.out.toStdString();
}

TEST_F(WhisperProgramTest, TestModelRunsTheBuiltInWhisperOnTheSpokenPhrase) {
    installModel(kTiny, WhisperModelShape::tiny(), 7);
    const Outcome o = quorvane({"test-model", kTiny});
    EXPECT_EQ(o.status, QProcess::NormalExit);
    // The runtime's text, or the program's own sentence when it heard nothing.
    if (o.code == 0) {
        EXPECT_TRUE(o.out.startsWith("Whisper Tiny passed. Heard: \"")) << o.out.toStdString();
    } else {
        EXPECT_EQ(o.err,
                  "Whisper Tiny ran, but returned an empty transcript for the test audio.\n");
    }
    EXPECT_EQ(quorvane({"test-model", kTiny}).out, o.out); // the same words each time
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
}

TEST_F(WhisperProgramTest, DamagedModelFilesEndWithAMessageNotACrash) {
    installModel(kTiny, WhisperModelShape::tiny(), 7);
    QFile intact(modelFile(kTiny));
    ASSERT_TRUE(intact.open(QIODevice::ReadOnly));
    const QByteArray bytes = intact.readAll();
    intact.close();
    const QString recording = writeRecording("speech.wav", 1.0);
    const QString prefix = "Whisper cannot use the model file ggml-tiny.en-q5_1.bin: ";
    const QString suffix = ". Download the model again.\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        QString why;
    };
    const Case cases[] = {
        {"empty", {}, "it is no whisper.cpp model"},
        {"four bytes", "ggml", "it is no whisper.cpp model"},
        {"cut short", bytes.left(bytes.size() - 1000),
         "it ends inside the tensor decoder.blocks.0.cross_attn.out.weight"},
        {"a damaged count", bytes.left(52) + QByteArray(4, '\xff') + bytes.mid(56),
         "its mel filters are damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(modelFile(kTiny));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        for (const QStringList& args : {QStringList{"transcribe", recording, "--model", kTiny},
                                        QStringList{"test-model", kTiny}}) {
            const Outcome o = quorvane(args);
            EXPECT_EQ(o.status, QProcess::NormalExit);
            EXPECT_EQ(o.code, 1);
            EXPECT_EQ(o.err, prefix + c.why + suffix);
            EXPECT_EQ(o.out, "");
        }
        EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
    }
}

// SIGTERM or Ctrl+C while whisper computes: the run stops at its next step, no private
// file stays, and the program ends by the signal.
TEST_F(WhisperProgramTest, ATerminatedRunEndsAtOnceAndLeavesNothing) {
    // The base model's dimensions: seconds of work on a 20 s recording.
    installModel("whisper-base-en-q5", WhisperModelShape::base(), 3);
    const QString recording = writeRecording("long.wav", 20.0);
    const std::tuple<QStringList, int> cases[] = {
        {{"transcribe", recording, "--model", "whisper-base-en-q5"}, SIGTERM},
        {{"test-model", "whisper-base-en-q5"}, SIGINT},
    };
    for (const auto& [args, signal] : cases) {
        SCOPED_TRACE(args.first().toStdString());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORVANE_PATH), args);
        ASSERT_TRUE(program.waitForStarted(10000));
        // Well into the work: loading takes a fraction of this.
        ASSERT_TRUE(waitUntil([&] { return cpuSeconds(program.processId()) >= 1.5; }, 60000))
            << "the run did not get under way";
        ASSERT_EQ(program.state(), QProcess::Running)
            << program.readAllStandardError().toStdString();
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(3000)) << "the run was waited for";
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(program.exitCode(), signal);
        EXPECT_EQ(program.readAllStandardOutput(), "");
        EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
    }
}
