/*
 * Drives the command-line entry point against a Platform built from fakes, and checks the exit
 * status, standard output and standard error of transcribe, test-model, select and the usage text.
 * The fixture borrows the TranscriberFixture paths and installs in-memory defaults, a fake
 * recognizer factory and fake authorization. It keeps raw pointers to those fakes so tests can
 * steer them after the Platform owns them. Each run builds a fresh CommandLine over string
 * streams. Local runtimes are shell scripts set up with installRuntime, whose arguments and
 * received audio the fixture can read back afterwards.
 */
#include "AudioFixture.h"
#include "FakeAuthorization.h"
#include "FakeSpeechRecognizer.h"
#include "MemoryUserDefaults.h"
#include "TranscriberFixture.h"
#include "commands/CommandLine.h"
#include "models/ModelPreferences.h"
#include "models/ModelRuntimes.h"
#include "platform/InstanceChannel.h"
#include "platform/Platform.h"
#include "platform/linux/qt/QtMainQueue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <sndfile.h>
#include <unistd.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// The fixture's paths, lent to the platform.
class BorrowedPaths final : public Paths {
public:
    // Keeps a reference, not a copy. This works because the base-class paths outlive the derived
    // fixture's platform member, which is destroyed first.
    explicit BorrowedPaths(const Paths& p)
        : p_(p) {}
    // Every override forwards unchanged to the borrowed paths.
    QString applicationSupportDirectory() const override {
        return p_.applicationSupportDirectory();
    }
    QString configurationDirectory() const override { return p_.configurationDirectory(); }
    QString temporaryDirectory() const override { return p_.temporaryDirectory(); }
    QString homeDirectory() const override { return p_.homeDirectory(); }
    QString desktopDirectory() const override { return p_.desktopDirectory(); }
    QString screenshotsDirectory() const override { return p_.screenshotsDirectory(); }
    QString executablePath() const override { return p_.executablePath(); }
    QString resourceDirectory() const override { return p_.resourceDirectory(); }

private:
    const Paths& p_;
};

class TranscribeCommandTest : public TranscriberFixture {
protected:
    // Each fake moves into platform after its raw pointer is taken. Those pointers stay valid for
    // as long as platform lives, which is the whole test.
    TranscribeCommandTest() {
        platform.paths = std::make_unique<BorrowedPaths>(paths);
        auto defaults = std::make_unique<MemoryUserDefaults>();
        userDefaults = defaults.get();
        platform.userDefaults = std::move(defaults);
        // A real POSIX process runner, so the installed runtime scripts actually execute and their
        // output is captured.
        platform.processRunner = std::make_unique<PosixProcessRunner>();
        platform.mainQueue = std::make_unique<QtMainQueue>();
        auto factory = std::make_unique<FakeSpeechRecognizerFactory>();
        recognizers = factory.get();
        platform.recognizers = std::move(factory);
        auto permissions = std::make_unique<FakeAuthorization>();
        authorization = permissions.get();
        platform.authorization = std::move(permissions);
        // The one-second, stereo, 48 kHz float CAF that transcribe tests read. Its 48000 frames
        // are checked later to prove the command left it unchanged.
        recording = work + "/meeting.caf";
        EXPECT_TRUE(writeTone(recording, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 2, 1.0));
    }

    struct Outcome {
        int status;
        QString out, err;
    };
    // rawArgs carries the original argument bytes for file names that are not UTF-8. It is empty
    // for every ordinary run.
    Outcome run(const QStringList& args, const QList<QByteArray>& rawArgs = {}) {
        QString out, err;
        int status;
        {
            QTextStream o(&out), e(&err);
            CommandLine cli(platform, o, e, channel);
            status = cli.run(args, rawArgs);
        }
        return {status, out, err};
    }

    Platform platform;
    MemoryUserDefaults* userDefaults = nullptr;
    FakeSpeechRecognizerFactory* recognizers = nullptr;
    FakeAuthorization* authorization = nullptr;
    QString recording;
    // Null means the command line gets no instance channel. Only the select test points it at a
    // scripted one.
    InstanceChannel* channel = nullptr;
};

// The running program as the command line reaches it.
class ScriptedInstanceChannel final : public InstanceChannel {
public:
    // Always fails to listen: this fake plays only the sending side of a running program.
    bool listen(Handler, QString*) override { return false; }
    // Records each command and returns whatever reply the test placed in reply. The timeout
    // argument is ignored.
    InstanceReply send(const QString& command, int) override {
        sent << command;
        return reply;
    }
    QStringList sent;
    InstanceReply reply;
};

} // namespace

// The script prints text padded with spaces, and the command prints it trimmed with one newline.
// The input keeps its 48000 frames while the runtime received a 16 kHz WAV copy, and no private
// temporary files remain.
TEST_F(TranscribeCommandTest, PrintsTheTranscriptAndLeavesTheFileAlone) {
    const STTModel m = model("whisper-base-en-q5");
    installModelFiles(m);
    installRuntime(m, "echo '  Minutes of the meeting. '");

    const Outcome o = run({"transcribe", recording, "--model", "whisper-base-en-q5"});

    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(o.out, "Minutes of the meeting.\n");
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(QFile::exists(recording));
    EXPECT_EQ(readAudio(recording).frames, 48000);
    EXPECT_EQ(readAudio(receivedWav()).sampleRate, 16000);
    EXPECT_EQ(privateFiles(), QStringList());
}

// Without --model the stored selection is used. A failing runtime's stderr is passed through
// verbatim with status 1, and its arguments begin with --audio. A live model whose language has no
// registered recognizer fails with the recognizer message instead.
TEST_F(TranscribeCommandTest, UsesTheSelectedModelAndReportsFailures) {
    const STTModel m = model("voxtral-mini-realtime-6bit");
    installModelFiles(m);
    installRuntime(m, "printf 'weights missing\\n' >&2; exit 1");
    ModelPreferences::setSelectedModel(*userDefaults, m);

    const Outcome failed = run({"transcribe", recording});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "weights missing\n");
    EXPECT_TRUE(recordedArguments().startsWith("--audio"));
    EXPECT_TRUE(QFile::exists(recording));

    // A live model without a recognizer for its language.
    ModelPreferences::setSelectedModel(*userDefaults, model("apple-en-US-ondevice"));
    const Outcome apple = run({"transcribe", recording});
    EXPECT_EQ(apple.status, 1);
    EXPECT_EQ(apple.out, "");
    EXPECT_EQ(apple.err,
              "Speech recognizer unavailable for Built-in Speech English (US) - On-Device\n");
}

// Unknown or undownloaded models fail with status 1, and malformed argument lists fail with status
// 2 and the usage text. x.caf does not exist, yet the model errors win, so model readiness is
// checked before the file is read. The installed script must never run, which the empty
// recordedArguments confirms.
TEST_F(TranscribeCommandTest, RefusesUnknownModelsNotReadyModelsAndBadUsage) {
    installRuntime(model("whisper-base-en-q5"), "echo should not run");
    const std::tuple<QStringList, int, QString> cases[] = {
        {{"transcribe", "x.caf", "--model", "nope"}, 1, "Unknown model: nope\n"},
        {{"transcribe", "x.caf", "--model", "whisper-base-en-q5"},
         1,
         "Download Whisper Base before using it.\n"},
        {{"transcribe", "x.caf", "--model", "parakeet-tdt-0.6b-v3-int8"},
         1,
         "Download Parakeet INT8 before using it.\n"},
        {{"transcribe"}, 2, CommandLine::usage()},
        {{"transcribe", "--model", "whisper-base-en-q5"}, 2, CommandLine::usage()},
        {{"transcribe", "a.caf", "b.caf"}, 2, CommandLine::usage()},
        {{"transcribe", "a.caf", "--model"}, 2, CommandLine::usage()},
        {{"transcribe", "a.caf", "--fast"}, 2, CommandLine::usage()},
        {{"test-model", "nope"}, 1, "Unknown model: nope\n"},
        {{"test-model", "a", "b"}, 2, CommandLine::usage()},
    };
    // Unpacks each row into arguments, expected status and expected stderr. Nothing may ever reach
    // stdout.
    for (const auto& [args, status, err] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, status);
        EXPECT_EQ(o.err, err);
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(recordedArguments(), QStringList());
}

// With no ID, test-model uses the selected model. It passes when the runtime prints text and
// quotes what it heard. A runtime that prints nothing, such as true, fails with status 1, and the
// temporary test audio is removed either way.
TEST_F(TranscribeCommandTest, TestModelRunsTheLocalSelfTest) {
    const STTModel m = model("parakeet-tdt-0.6b-v3-fp16");
    installModelFiles(m);
    installRuntime(m, "echo 'Quorvane model test'");
    ModelPreferences::setSelectedModel(*userDefaults, m);

    const Outcome passed = run({"test-model"});
    EXPECT_EQ(passed.status, 0) << passed.err.toStdString();
    EXPECT_EQ(passed.out, "Parakeet FP16 passed. Heard: \"Quorvane model test\"\n");

    installRuntime(m, "true");
    const Outcome empty = run({"test-model", "parakeet-tdt-0.6b-v3-fp16"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err,
              "Parakeet FP16 ran, but returned an empty transcript for the test audio.\n");
    EXPECT_EQ(privateFiles(), QStringList());
}

// en-US is registered as on-device and available, en-GB only as server, and es-ES not at all. Each
// Apple model id therefore maps to one of success, no on-device support, or no recognizer. Making
// en-US unavailable afterwards turns the server check into a not-available error.
TEST_F(TranscribeCommandTest, TestModelChecksTheRecognizerOfAppleSpeechModels) {
    auto us = recognizers->add("en-US", /*onDevice=*/true, /*available=*/true);
    recognizers->add("en-GB", /*onDevice=*/false, /*available=*/true);
    const std::tuple<const char*, int, QString> cases[] = {
        {"apple-en-US-ondevice", 0,
         "Built-in EN-US passed. Built-in Speech en-US, on-device, mic and speech access ready.\n"},
        {"apple-en-US-server", 0,
         "Built-in EN-US Server passed. Built-in Speech en-US, server, mic and speech access "
         "ready.\n"},
        {"apple-en-GB-ondevice", 1,
         "Built-in EN-GB does not support on-device recognition on this computer.\n"},
        {"apple-es-ES-ondevice", 1,
         "Built-in Speech recognizer unavailable for Built-in Speech Spanish - On-Device.\n"},
    };
    for (const auto& [id, status, text] : cases) {
        SCOPED_TRACE(id);
        const Outcome o = run({"test-model", id});
        EXPECT_EQ(o.status, status);
        // Successful checks are compared on stdout and failures on stderr.
        EXPECT_EQ(status == 0 ? o.out : o.err, text);
    }
    us->available = false;
    EXPECT_EQ(run({"test-model", "apple-en-US-server"}).err,
              "Built-in EN-US Server is not available right now.\n");
}

// The en-US recognizer is ready in every case, so only the permission pair decides the message.
// The pairs cover unknown and denied microphone, then restricted and unknown speech with the
// microphone authorized.
TEST_F(TranscribeCommandTest, TestModelOfALiveModelChecksTheMicrophoneAndSpeechFirst) {
    recognizers->add("en-US", /*onDevice=*/true, /*available=*/true);
    using S = AuthorizationStatus;
    const std::tuple<S, S, QString> cases[] = {
        {S::unknown, S::authorized, "Microphone access is unavailable on this computer.\n"},
        {S::denied, S::authorized, "Microphone access is not granted. Enable it in Settings.\n"},
        {S::authorized, S::restricted,
         "Speech Recognition access is not granted. Enable it in Settings.\n"},
        {S::authorized, S::unknown, "Speech Recognition is unavailable on this computer.\n"},
    };
    for (const auto& [microphone, speech, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        // The same fake is reused across iterations, so both fields are set on every pass.
        authorization->microphone = microphone;
        authorization->speech = speech;
        const Outcome o = run({"test-model", "apple-en-US-ondevice"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, text);
    }
}

// Problems with the input file name the file, shown safely; the file is opened by the
// bytes it was named with.
TEST_F(TranscribeCommandTest, NamesUnreadableFilesAndRefusesAbsurdSampleRates) {
    const STTModel m = model("whisper-base-en-q5");
    installModelFiles(m);
    installRuntime(m, "echo heard it");
    // A thousand 0x01 bytes is not readable audio. The expected text comes from readerErrorFor so
    // it matches the audio library's own wording.
    const QString garbage = work + "/garbage.caf";
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(QByteArray(1000, '\x01'));
    g.close();
    const QString oneHertz = work + "/one-hertz.wav";
    // A 1 Hz mono WAV, which exists only to trip the sample-rate check.
    ASSERT_TRUE(writeTone(oneHertz, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, 90));
    const QString id = "whisper-base-en-q5";
    const std::tuple<QStringList, QString> cases[] = {
        {{"transcribe", work + "/missing.caf", "--model", id},
         "Cannot read " + work + "/missing.caf: No such file or directory.\n"},
        {{"transcribe", work, "--model", id}, "Cannot read " + work + ": Is a directory.\n"},
        {{"transcribe", work + "/\x1b[31mred.caf", "--model", id},
         "Cannot read " + work + "/\\x1B[31mred.caf: No such file or directory.\n"},
        {{"transcribe", garbage, "--model", id},
         "Cannot read " + garbage + ": " + readerErrorFor(garbage) + "\n"},
        {{"transcribe", oneHertz, "--model", id}, "Unsupported sample rate: 1 Hz.\n"},
        {{"transcribe", oneHertz, "--model", "apple-en-US-server"},
         "Unsupported sample rate: 1 Hz.\n"},
        {{"transcribe", recording, "--model", "\x1b[31mred\u202e"},
         "Unknown model: \\x1B[31mred\\u{202E}\n"},
        {{"select", "\x1b]0;title\x07"}, "Unknown model: \\x1B]0;title\\x07\n"},
    };
    for (const auto& [args, err] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, err);
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(recordedArguments(), QStringList()); // the runtime never ran
    EXPECT_EQ(privateFiles(), QStringList());

    // A name that is not UTF-8: its bytes open it, and a message shows them escaped.
    const QByteArray raw = QFile::encodeName(work) + "/take\xff\xfe.caf";
    // The copy is made under a plain name and then renamed through the C call, which takes the raw
    // bytes directly. A QString name could not carry them unchanged.
    ASSERT_TRUE(QFile::copy(recording, QFile::decodeName(QFile::encodeName(work) + "/tmp.caf")));
    ASSERT_EQ(::rename(QFile::encodeName(work + "/tmp.caf").constData(), raw.constData()), 0);
    // args holds the lossy decoded form and rawArgs the exact bytes. Success shows the file was
    // opened by the raw bytes.
    const QStringList args{"transcribe", QString::fromLocal8Bit(raw), "--model", id};
    const Outcome heard = run(args, {"transcribe", raw, "--model", id.toUtf8()});
    EXPECT_EQ(heard.status, 0) << heard.err.toStdString();
    EXPECT_EQ(heard.out, "heard it\n");
    // QTemporaryDir cannot remove a name that is not UTF-8.
    EXPECT_EQ(::unlink(raw.constData()), 0);
    const QByteArray missing = QFile::encodeName(work) + "/gone\xff.caf";
    // Same decoded args but different raw bytes. The message shows gone\xFF, proving errors name
    // the raw bytes, not args.
    const Outcome gone = run(args, {"transcribe", missing, "--model", id.toUtf8()});
    EXPECT_EQ(gone.err, "Cannot read " + work + "/gone\\xFF.caf: No such file or directory.\n");
}

// With the program running, select goes to it, so its engine and pill follow.
TEST_F(TranscribeCommandTest, SelectGoesThroughTheRunningProgram) {
    recognizers->add("en-US", /*onDevice=*/true, /*available=*/true);
    ScriptedInstanceChannel running;
    channel = &running;
    // An answered reply prefixed with ok is printed without the prefix, and one prefixed with
    // error goes to stderr with status 1. While a program answers, the local defaults are never
    // written.
    running.reply = {InstanceReply::Status::answered, "ok Model: Built-in EN-US Server"};
    Outcome o = run({"select", "apple-en-US-server"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Model: Built-in EN-US Server\n");
    EXPECT_EQ(running.sent, QStringList{"select apple-en-US-server"});
    EXPECT_EQ(userDefaults->stringForKey(ModelPreferences::selectedModelKey), std::nullopt);

    running.reply = {InstanceReply::Status::answered, "error Stop recording to change models"};
    o = run({"select", "apple-en-US-server"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Stop recording to change models\n");

    // A program that is running but silent fails with status 1, and the choice is still not stored
    // locally.
    running.reply = {InstanceReply::Status::notResponding, {}};
    o = run({"select", "apple-en-US-server"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Quorvane is running but not responding.\n");
    EXPECT_EQ(userDefaults->stringForKey(ModelPreferences::selectedModelKey), std::nullopt);

    // No program running: the choice is stored here, unless it cannot be saved.
    running.reply = {InstanceReply::Status::notRunning, {}};
    // failWrites makes the in-memory defaults refuse writes. The selection then fails with status
    // 1 and nothing on stdout, and it succeeds once writes are allowed again.
    userDefaults->failWrites = true;
    o = run({"select", "apple-en-US-server"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "The model choice could not be saved; the selection is unchanged.\n");
    userDefaults->failWrites = false;
    o = run({"select", "apple-en-US-server"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Model: Built-in EN-US Server\n");
    EXPECT_EQ(userDefaults->stringForKey(ModelPreferences::selectedModelKey), "apple-en-US-server");
}

// The usage text names every subcommand the program knows.
TEST(CommandLineUsage, NamesEverySubcommand) {
    // Each synopsis must appear verbatim somewhere in the usage text. The streamed name identifies
    // which one is missing.
    const QString usage = CommandLine::usage();
    for (const char* command :
         {"quorvane toggle", "quorvane paste-screenshot", "quorvane preferences", "quorvane models",
          "quorvane select ID", "quorvane test-model [ID]", "quorvane transcribe FILE",
          "quorvane --help"})
        EXPECT_TRUE(usage.contains(QLatin1String(command))) << command;
}
