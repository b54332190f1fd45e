/*
 * Tests the model self-test: runSelfTest speaks a fixed phrase into a 16 kHz WAV in the private
 * temporary folder, runs the model's runtime on it, and turns the output into a pass message or an
 * error. TranscriberFixture installs each runtime as a shell command. Here that command prints
 * heard.txt, so each test picks the transcript by calling hear before runSelfTest. The checks
 * cover the recorded arguments, the WAV's folder, name and mode, the spoken audio, how long
 * transcripts are shortened, readiness failures that happen before any file exists, and runtime
 * and runProcess errors. Every run must leave the private folder empty.
 */
#include "AudioFixture.h"
#include "TranscriberFixture.h"
#include "models/ModelRuntimes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sndfile.h>
#include <sys/stat.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// The runtime prints whatever the test put into heard.txt.
class SelfTestTest : public TranscriberFixture {
protected:
    // Truncate makes each call replace the previous transcript, which the loop in
    // ShortensLongTranscriptsAndRejectsEmptyOnes relies on because all its cases share one file.
    void hear(const QString& text) {
        QFile f(work + "/heard.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    // The single quotes keep a work path with spaces as one argument to cat.
    void installEchoingRuntime(const STTModel& m) {
        installRuntime(m, "cat '" + work + "/heard.txt'");
    }
};

} // namespace

TEST_F(SelfTestTest, SpeaksThePhraseWithEspeakAndReportsWhatTheModelHeard) {
    const STTModel m = model("whisper-base-en-q5");
    installModelFiles(m);
    installEchoingRuntime(m);
    // The surrounding spaces and newlines make the expected message show that the transcript is
    // trimmed before it is quoted.
    hear("\n Quorvane model test. \n");

    const LocalTranscriptionResult result = transcriber.runSelfTest(m);

    EXPECT_EQ(result.text.value_or(result.errorMessage.value_or("")),
              "Whisper Base passed. Heard: \"Quorvane model test.\"");
    const QStringList args = recordedArguments();
    // Eight arguments is whisper-base-en's list "-m model -f wav -nt -np -l en", so index 3 is the
    // WAV path.
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(QFileInfo(args[3]).absolutePath(), paths.temporary);
    // The 36 characters are an uppercase UUID, which gives each self-test its own file name.
    EXPECT_TRUE(QRegularExpression("^quorvane_model_test_[0-9A-F-]{36}\\.wav$")
                    .match(QFileInfo(args[3]).fileName())
                    .hasMatch())
        << args[3].toStdString();
    // The WAV the runtime was given must have mode 600, readable and writable by its owner only.
    EXPECT_EQ(recordedMode(), "600");
    // espeak-ng's speech, converted: about a second and a half of sound, not silence.
    const AudioFacts facts = readAudio(receivedWav());
    ASSERT_TRUE(isTranscriptionWav(facts));
    // At 16000 frames per second, this keeps the speech between half a second and five seconds.
    EXPECT_GT(facts.frames, 16000 / 2);
    EXPECT_LT(facts.frames, 16000 * 5);
    // An RMS above 0.02 rules out a silent or near-silent file.
    EXPECT_GT(facts.rms(), 0.02);
    EXPECT_EQ(privateFiles(), QStringList());
}

TEST_F(SelfTestTest, ShortensLongTranscriptsAndRejectsEmptyOnes) {
    const QString e = QString::fromUtf8("e\xCC\x81"); // "é" as two code points
    // The limit is 72 characters. 72 'a's pass unchanged, while 73 become 69 plus "...", so the
    // shortened text is also 72 characters long. The é cases show that 72 é (144 code units) still
    // fit, so the count is of visible characters.
    const std::pair<QString, QString> cases[] = {
        {QString(72, 'a'), "Parakeet INT8 passed. Heard: \"" + QString(72, 'a') + "\""},
        {QString(73, 'a'), "Parakeet INT8 passed. Heard: \"" + QString(69, 'a') + "...\""},
        // Characters as the user sees them, not code units.
        {e.repeated(72), "Parakeet INT8 passed. Heard: \"" + e.repeated(72) + "\""},
        {e.repeated(73), "Parakeet INT8 passed. Heard: \"" + e.repeated(69) + "...\""},
        {" \n\t ", "Parakeet INT8 ran, but returned an empty transcript for the test audio."},
    };
    const STTModel m = model("parakeet-tdt-0.6b-v3-int8");
    installModelFiles(m);
    installEchoingRuntime(m);
    for (const auto& [heard, expected] : cases) {
        SCOPED_TRACE(heard.toStdString());
        hear(heard);
        const LocalTranscriptionResult result = transcriber.runSelfTest(m);
        EXPECT_EQ(result.text.value_or(result.errorMessage.value_or("")), expected);
        // Text is set only when the trimmed transcript is non-empty; a whitespace-only transcript
        // produces errorMessage instead.
        EXPECT_EQ(result.text.has_value(), !heard.trimmed().isEmpty());
        EXPECT_EQ(privateFiles(), QStringList());
    }
}

TEST_F(SelfTestTest, NotReadyModelsFailBeforeAnyFileIsMade) {
    const STTModel whisper = model("whisper-base-en-q5");
    const STTModel voxtral = model("voxtral-mini-realtime-6bit");
    installRuntime(whisper, "echo ran");

    // The model file is checked first ("downloaded"), so a deleted whisper file reads
    // as not downloaded.
    installModelFiles(whisper);
    // Only the model file is removed, so the readiness check fails on the download step and not on
    // the runtime, which is installed.
    QFile::remove(*whisper.localModelURL(storage));
    EXPECT_EQ(transcriber.runSelfTest(whisper).errorMessage.value_or(""),
              "Download Whisper Base before testing it.");
    // Voxtral's files are present but its runtime is not, so the error is the runtime's install
    // hint.
    installModelFiles(voxtral);
    EXPECT_EQ(transcriber.runSelfTest(voxtral).errorMessage.value_or(""),
              VoxtralRuntime::installHint());

    // Neither failed call launched the runtime or created the test WAV.
    EXPECT_EQ(recordedArguments(), QStringList());
    EXPECT_EQ(privateFiles(), QStringList());
    // Ready apple models pass the readiness check; they have no file-mode run.
    EXPECT_EQ(
        thrownMessage([&] { transcriber.validateLocalModelReady(model("apple-en-GB-ondevice")); }),
        "<no error>");
}

TEST_F(SelfTestTest, AFailingRuntimeIsReportedAndTheTestAudioRemoved) {
    const STTModel m = model("voxtral-mini-realtime-6bit");
    installModelFiles(m);
    // The runtime writes to standard error and exits with 9; the reported message is that text
    // without its trailing newline.
    installRuntime(m, "printf 'out of memory\\n' >&2; exit 9");
    EXPECT_EQ(transcriber.runSelfTest(m).errorMessage.value_or(""), "out of memory");
    // The runtime did launch, so the WAV existed and must still be gone afterwards.
    EXPECT_FALSE(recordedArguments().isEmpty());
    EXPECT_EQ(privateFiles(), QStringList());
}

// runProcess reports failure by throwing; thrownMessage returns "<no error>" when nothing is
// thrown.
TEST_F(SelfTestTest, RunProcessReportsStandardErrorOrTheProgramName) {
    const QString tool = work + "/speak-tool";
    // A non-zero exit with empty standard error falls back to the program's file name plus "
    // failed.".
    writeScript(tool, "#!/bin/sh\nexit 3\n");
    EXPECT_EQ(thrownMessage([&] {
                  transcriber.runProcess(tool, {"-w", "x"});
              }),
              "speak-tool failed.");
    // Standard output is ignored. "$2" receives "two words" whole, which shows the arguments reach
    // the program as separate words with no shell splitting.
    writeScript(tool,
                "#!/bin/sh\necho 'noise on stdout'\nprintf 'no voice %s\\n' \"$2\" >&2\nexit 1\n");
    EXPECT_EQ(thrownMessage([&] {
                  transcriber.runProcess(tool, {"-w", "two words"});
              }),
              "no voice two words");
    writeScript(tool, "#!/bin/sh\necho fine\n");
    EXPECT_EQ(thrownMessage([&] { transcriber.runProcess(tool, {}); }), "<no error>");
    // A program that does not exist yields the system's ENOENT text.
    EXPECT_EQ(thrownMessage([&] { transcriber.runProcess(work + "/missing-tool", {}); }),
              QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST_F(SelfTestTest, CreatesOnlyItsTestAudio) {
    // createModelSelfTestWav must add exactly one file to the private folder, with mode 0600 and a
    // 16 kHz sample rate.
    const QString wav = transcriber.createModelSelfTestWav();
    EXPECT_EQ(privateFiles(), QStringList{QFileInfo(wav).fileName()});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(wav).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readAudio(wav).sampleRate, 16000);
}
