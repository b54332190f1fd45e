/*
 * Tests file-mode transcription: a recording is converted into a 16 kHz mono WAV in the private
 * temporary folder, the model's runtime is launched with its own argument list, and its standard
 * output becomes the transcript. TranscriberFixture installs runtimes as shell scripts and records
 * their arguments, the WAV's mode and the WAV they received. The cases cover the argument order
 * for each runtime, whisper's initial prompt, errors taken from standard error or a fallback,
 * decoding and trimming of output, launch and reader errors, the order of readiness checks, a
 * missing private folder, and concurrent runs. Most cases finish by requiring an empty private
 * folder, because transcribeRecording deletes both the recording and the WAV.
 */
#include "AudioFixture.h"
#include "TranscriberFixture.h"
#include "models/ModelRuntimes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <sndfile.h>
#include <thread>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// An uppercase UUID between the prefix and ".wav" gives each run its own WAV name.
const QRegularExpression kLocalWavName(QStringLiteral(
    "^quorvane_local_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$"));

class LocalTranscriberTest : public TranscriberFixture {};

} // namespace

TEST_F(LocalTranscriberTest, RunsEachRuntimeWithItsArgumentListOnA16kMonoWav) {
    struct Case {
        const char* id;
        // The expected arguments, given the model path and the WAV path.
        std::function<QStringList(const QString&, const QString&)> arguments;
    };
    // Whisper takes the model and WAV by flag, then "-nt -np", and "-l en" only for the
    // English-only model. Parakeet starts with a subcommand and gives the WAV before the model
    // directory. Voxtral names both by flag.
    const Case cases[] = {
        {"whisper-base-en-q5",
         [](const QString& m, const QString& w) {
             return QStringList{"-m", m, "-f", w, "-nt", "-np", "-l", "en"};
         }},
        // No language code: the list ends with "-np".
        {"whisper-medium-q5",
         [](const QString& m, const QString& w) {
             return QStringList{"-m", m, "-f", w, "-nt", "-np"};
         }},
        {"parakeet-tdt-0.6b-v3-int8",
         [](const QString& m, const QString& w) {
             return QStringList{"transcribe", w, "--model-dir", m, "--format", "text"};
         }},
        {"voxtral-mini-realtime-6bit",
         [](const QString& m, const QString& w) {
             return QStringList{"--audio", w, "--model", m};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        clearRecords();
        const STTModel m = model(c.id);
        installModelFiles(m);
        // $0 is the script's own path, so the output shows which runtime file ran. The expected
        // "the words\n  of ..." shows that only the outer whitespace is trimmed, while the inner
        // newline and indent stay.
        installRuntime(m, "printf '  the words\\n  of %s \\n\\n' \"$0\"");
        const QString recording = privateRecording();

        const LocalTranscriptionResult result = transcriber.transcribeRecording(recording, m);

        ASSERT_TRUE(result.text) << result.errorMessage.value_or("").toStdString();
        EXPECT_EQ(*result.text, "the words\n  of " + paths.resources + "/" + runtimeName(m));
        EXPECT_FALSE(result.errorMessage);
        const QStringList args = recordedArguments();
        // The WAV path is at index 3 for whisper ("-m model -f wav") and at index 1 for the other
        // runtimes.
        const QString wav = args.value(m.isLocalWhisper() ? 3 : 1);
        EXPECT_EQ(args, c.arguments(*m.localModelURL(storage), wav));
        EXPECT_EQ(QFileInfo(wav).absolutePath(), paths.temporary);
        EXPECT_TRUE(kLocalWavName.match(QFileInfo(wav).fileName()).hasMatch()) << wav.toStdString();
        EXPECT_EQ(recordedMode(), "600");

        const AudioFacts facts = readAudio(receivedWav());
        ASSERT_TRUE(isTranscriptionWav(facts));
        // 16000 frames at 16 kHz is the one second produced by the default privateRecording.
        EXPECT_EQ(facts.frames, 16000);
        // Recording and WAV are both gone after success.
        EXPECT_EQ(privateFiles(), QStringList());
    }
}

// The user's spellings go to whisper as its initial prompt, one argument whatever it holds;
// other runtimes and the self-test never see it.
TEST_F(LocalTranscriberTest, TheInitialPromptGoesToWhisperOnly) {
    // The commas, quotes and "-l fr" check that the prompt goes to the runtime as a single
    // argument and is never parsed into options.
    const QString prompt = "JSON, Kubernetes, \"quoted\" -l fr";
    transcriber.setInitialPrompt(prompt);
    const STTModel whisper = model("whisper-base-en-q5");
    installModelFiles(whisper);
    installRuntime(whisper, "echo heard");
    ASSERT_TRUE(transcriber.transcribeRecording(privateRecording(), whisper).text);
    QStringList args = recordedArguments();
    ASSERT_GE(args.size(), 2);
    // The prompt is appended as the last two arguments, after the model's own list.
    EXPECT_EQ(args.mid(args.size() - 2), (QStringList{"--prompt", prompt}));

    const STTModel parakeet = model("parakeet-tdt-0.6b-v3-int8");
    installModelFiles(parakeet);
    installRuntime(parakeet, "echo heard");
    clearRecords();
    ASSERT_TRUE(transcriber.transcribeRecording(privateRecording(), parakeet).text);
    EXPECT_FALSE(recordedArguments().contains("--prompt"));

    transcriber.setInitialPrompt({});
    clearRecords();
    ASSERT_TRUE(transcriber.transcribeRecording(privateRecording(), whisper).text);
    // Clearing the prompt removes the flag completely rather than sending an empty argument.
    EXPECT_FALSE(recordedArguments().contains("--prompt")) << "an empty prompt is no argument";
}

TEST_F(LocalTranscriberTest, FailedRunReportsItsComplaintOrTheFallbackAndKeepsNothing) {
    struct Case {
        const char* body;
        const char* message; // null: the runtime's fallback message
    };
    // The cases are: a message on standard error; a bare non-zero exit; output on standard output
    // with only whitespace on standard error; death by SIGKILL; and a crash after a message.
    // Standard output never becomes the error, and whitespace-only standard error counts as none.
    const Case bodies[] = {
        {"printf 'model exploded\\n' >&2; exit 1", "model exploded"},
        {"exit 2", nullptr},
        {"echo 'half a transcript'; printf ' \\n\\t' >&2; exit 4", nullptr},
        {"kill -KILL $$", nullptr},
        {"printf 'about to crash\\n' >&2; kill -SEGV $$", "about to crash"},
    };
    // Each runtime family has its own fallback message; the fp16 Parakeet model shares it with
    // INT8.
    const std::pair<const char*, const char*> runtimes[] = {
        {"whisper-base-en-q5", "Whisper transcription failed."},
        {"parakeet-tdt-0.6b-v3-fp16", "Parakeet transcription failed."},
        {"voxtral-mini-realtime-6bit", "Voxtral transcription failed."},
    };
    for (const auto& [id, fallback] : runtimes) {
        const STTModel m = model(id);
        installModelFiles(m);
        for (const Case& c : bodies) {
            SCOPED_TRACE(std::string(id) + ": " + c.body);
            installRuntime(m, c.body);
            const QString recording = privateRecording();

            const LocalTranscriptionResult result = transcriber.transcribeRecording(recording, m);

            EXPECT_FALSE(result.text);
            EXPECT_EQ(result.errorMessage.value_or("<none>"),
                      QString::fromUtf8(c.message ? c.message : fallback));
            // Neither the recording nor the converted WAV stays: nothing retries the run.
            EXPECT_EQ(privateFiles(), QStringList());
            // Any leftovers are removed so that one failing case does not also fail every later
            // case's empty-folder check.
            for (const QString& name : privateFiles())
                QFile::remove(paths.temporary + "/" + name);
        }
    }
}

TEST_F(LocalTranscriberTest, SuccessfulOutputIsDecodedAndTrimmed) {
    const QString oneMegabyte(1 << 20, QLatin1Char('a'));
    const std::pair<const char*, QString> cases[] = {
        {"printf '  \\n\\t \\n'", ""},
        // Invalid UTF-8 counts as empty.
        {"printf 'caf\\351\\n'", ""},
        {"printf 'caf\\303\\251 ol\\303\\251\\n'", QString::fromUtf8("café olé")},
        // More than a pipe buffer on both pipes before exiting: no deadlock, nothing lost.
        {"head -c 1048576 /dev/zero | tr '\\0' a; head -c 1048576 /dev/zero | tr '\\0' b >&2",
         oneMegabyte},
    };
    const STTModel m = model("whisper-tiny-en-q5");
    installModelFiles(m);
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        installRuntime(m, body);
        const LocalTranscriptionResult result =
            transcriber.transcribeRecording(privateRecording(0.2), m);
        ASSERT_TRUE(result.text) << result.errorMessage.value_or("").toStdString();
        EXPECT_EQ(result.text->size(), expected.size());
        EXPECT_EQ(*result.text, expected);
        EXPECT_EQ(privateFiles(), QStringList());
    }
}

TEST_F(LocalTranscriberTest, ALaunchFailureReportsTheSystemsError) {
    const STTModel m = model("whisper-base-en-q5");
    installModelFiles(m);
    // The interpreter does not exist, so launching fails with ENOENT and the message is that
    // system text rather than a runtime fallback.
    writeScript(paths.resources + "/whisper-cli", "#!/nonexistent/interpreter\n");
    const LocalTranscriptionResult result =
        transcriber.transcribeRecording(privateRecording(0.2), m);
    EXPECT_FALSE(result.text);
    EXPECT_EQ(result.errorMessage.value_or(""), QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST_F(LocalTranscriberTest, RunOperationsCheckRuntimeThenModelBeforeLaunching) {
    const STTModel whisper = model("whisper-base-en-q5");
    const STTModel parakeet = model("parakeet-tdt-0.6b-v3-int8");
    const STTModel voxtral = model("voxtral-mini-realtime-6bit");
    const QString wav = work + "/unused.wav";
    // runLocalTranscriber throws its readiness errors; the WAV path is never touched because every
    // call here fails first.
    auto run = [&](const STTModel& m) {
        return thrownMessage([&] { transcriber.runLocalTranscriber(m, wav); });
    };

    // Neither runtime nor model: the runtime is named first.
    EXPECT_EQ(run(whisper), WhisperRuntime::installHint());
    EXPECT_EQ(run(parakeet), ParakeetRuntime::installHint());
    EXPECT_EQ(run(voxtral), VoxtralRuntime::installHint());

    for (const STTModel& m : {whisper, parakeet, voxtral})
        installRuntime(m, "echo ran");
    // Once the runtimes exist, the missing model is what gets reported, using "using it" where the
    // self-test says "testing it".
    EXPECT_EQ(run(whisper), "Download Whisper Base before using it.");
    EXPECT_EQ(run(parakeet), "Download Parakeet INT8 before using it.");
    EXPECT_EQ(run(voxtral), "Download Voxtral 6-bit before using it.");
    EXPECT_EQ(recordedArguments(), QStringList()); // nothing was launched

    // Apple on-device models are refused by runLocalTranscriber even though
    // validateLocalModelReady accepts them.
    EXPECT_EQ(run(model("apple-en-US-ondevice")),
              "Built-in Speech does not use file-mode transcription.");
}

TEST_F(LocalTranscriberTest, AnUnreadableRecordingReportsTheReadersErrorAndRunsNothing) {
    const STTModel m = model("whisper-base-en-q5");
    installModelFiles(m);
    installRuntime(m, "echo should not run");
    // The bytes of a valid CAF file make it possible to build a realistic file with a truncated
    // header.
    QByteArray caf;
    {
        const QString good = work + "/good.caf";
        ASSERT_TRUE(writeTone(good, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 2, 0.5));
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        caf = f.readAll();
    }
    const std::pair<const char*, QByteArray> cases[] = {
        {"garbage", QByteArray(4096, '\x5a')},
        {"truncated header", caf.left(24)},
        {"empty", QByteArray()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // The name sits in the private folder with the local prefix, so privateFiles sees it until
        // transcribeRecording removes it.
        const QString recording = paths.temporary + "/quorvane_local_TEST.caf";
        {
            QFile f(recording);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // The expected error is whatever the audio reader says about this file, and
        // transcribeRecording must pass it on word for word.
        const QString readerSays = readerErrorFor(recording);
        ASSERT_FALSE(readerSays.isEmpty());

        const LocalTranscriptionResult result = transcriber.transcribeRecording(recording, m);

        EXPECT_FALSE(result.text);
        EXPECT_EQ(result.errorMessage.value_or(""), readerSays);
        EXPECT_EQ(recordedArguments(), QStringList());
        EXPECT_EQ(privateFiles(), QStringList()); // recording and partial WAV removed
    }
}

TEST_F(LocalTranscriberTest, WithoutAPrivateFolderNothingIsConverted) {
    const STTModel m = model("whisper-base-en-q5");
    installModelFiles(m);
    installRuntime(m, "echo should not run");
    const QString recording = work + "/recording.caf";
    ASSERT_TRUE(writeTone(recording, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 1, 0.2));
    // An empty temporary path means there is no private folder, so conversion must stop before any
    // WAV is written.
    paths.temporary.clear();

    const LocalTranscriptionResult result = transcriber.transcribeFile(recording, m);

    EXPECT_EQ(result.errorMessage.value_or(""),
              "No private folder for temporary audio files is available.");
    EXPECT_EQ(recordedArguments(), QStringList());
    EXPECT_TRUE(QFile::exists(recording)); // transcribeFile never deletes its source
}

TEST_F(LocalTranscriberTest, TranscriptionsOnSeveralThreadsKeepTheirOwnFiles) {
    const STTModel m = model("whisper-base-en-q5");
    installModelFiles(m);
    // Prints the number of samples of the WAV it was given.
    installRuntime(m, "soxi -s \"$4\"");
    const double seconds[] = {0.25, 0.5, 0.75, 1.0};
    QStringList recordings;
    for (double s : seconds)
        recordings << privateRecording(s);

    std::vector<LocalTranscriptionResult> results(recordings.size());
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < recordings.size(); ++i)
        threads.emplace_back(
            [&, i] { results[size_t(i)] = transcriber.transcribeRecording(recordings[i], m); });
    for (std::thread& t : threads)
        t.join();

    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].text.value_or("<failed>"), QString::number(seconds[i] * 16000));
    EXPECT_EQ(privateFiles(), QStringList());
}
