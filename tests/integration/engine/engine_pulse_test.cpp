// The transcription engine with every binding real: a private PulseAudio server with the
// virtual microphone, PocketSphinx, a local runtime run as a real process, and the Qt
// main queue on this thread's event loop. Speech is played into the microphone with pacat.
#include "AudioFixture.h"
#include "FakePaths.h"
#include "MemoryUserDefaults.h"
#include "PulseTestServer.h"
#include "Scripts.h"
#include "WaitUntil.h"
#include "engine/LocalTranscriber.h"
#include "engine/TranscriptionEngine.h"
#include "models/ModelPreferences.h"
#include "models/ModelStorage.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognizerFactory.h"
#include "platform/linux/posix/PosixProcessRunner.h"
#include "platform/linux/pulseaudio/PulseAudioEngineFactory.h"
#include "platform/linux/pulseaudio/PulseAuthorization.h"
#include "platform/linux/qt/QtMainQueue.h"
#include "platform/linux/qt/SystemClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <future>
#include <gtest/gtest.h>
#include <sndfile.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Raw 16-bit mono samples at 16 kHz from PocketSphinx's test data; kPhrase is the text they speak.
const QString kGoForward = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");
const QString kPhrase = QStringLiteral("go forward ten meters");

double goForwardSeconds() {
    // Two bytes per sample and 16000 samples per second, e.g. a 96000-byte file lasts 96000 / 2 /
    // 16000 = 3.0 s.
    return static_cast<double>(QFileInfo(kGoForward).size()) / 2 / 16000;
}

class EnginePulseTest : public testing::Test {
protected:
    // The server member is already constructed by now, so without a session server the test skips
    // before relying on it.
    void SetUp() override {
        if (!PulseTestServer::sessionHasPulse())
            GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/test-env";
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        storage.ensureModelsDirectory();
        // Created after the models directory exists; the engine gets this shared pointer in
        // makeEngine.
        local = std::make_shared<LocalTranscriber>(storage, runner, paths);
    }
    // The engine is cancelled and released first so it drops its share of local. The wait then
    // lasts until only this fixture holds it, up to 20 s, because storage and paths are destroyed
    // right after.
    void TearDown() override {
        if (engine) {
            engine->cancelRecording();
            engine.reset();
        }
        // A transcription still running in the background uses our storage and paths.
        EXPECT_TRUE(waitUntil([&] { return !local || local.use_count() == 1; }, 20000));
    }

    // The selection is written to defaults before create, so the engine starts on that model,
    // which the assertion confirms. The three callbacks only collect what they receive into the
    // lists checked by the tests.
    void makeEngine(const char* modelID) {
        ModelPreferences::setSelectedModel(defaults, *ModelPreferences::modelFor(modelID));
        engine = TranscriptionEngine::create(
            {queue, clock, defaults, paths, audio, auth, recognizers, storage, local});
        ASSERT_EQ(engine->currentModel().id(), modelID);
        engine->onPartialResult = [this](const QString& t) { partials << t; };
        engine->onFinalResult = [this](const QString& t) { finals << t; };
        engine->onError = [this](const QString& t) { errors << t; };
    }

    // A whisper model file and a runtime that keeps the WAV it is given and prints a text.
    void installWhisperScript() {
        // Puts a four-byte file under the whisper model's file name in the models directory,
        // alongside the scripted runtime.
        QFile model(
            storage.pathInModels(*ModelPreferences::modelFor("whisper-base-en-q5")->fileName()));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write("ggml");
        model.close();
        // The script copies the file passed after -f to receivedWav() and prints a line with
        // surrounding spaces. The expected final text shows those spaces are trimmed.
        writeScript(paths.resources + "/whisper-cli",
                    QStringLiteral("#!/bin/sh\n"
                                   "while [ $# -gt 0 ]; do\n"
                                   "  if [ \"$1\" = -f ]; then cp \"$2\" '%1'; fi\n"
                                   "  shift\n"
                                   "done\n"
                                   "echo '  the runtime heard it  '\n")
                        .arg(receivedWav()));
    }
    QString receivedWav() const { return paths.root() + "/received.wav"; }

    // Plays goforward.raw into the microphone while the event loop runs.
    void playGoForward() {
        // Playback blocks, so it runs on another thread while waitUntil keeps this thread's event
        // loop, and with it the engine's queue, running. The 30 s limit covers the whole clip.
        auto played =
            std::async(std::launch::async, [this] { return server.play(kGoForward, 16000, 1); });
        ASSERT_TRUE(waitUntil(
            [&] { return played.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            30000));
        ASSERT_TRUE(played.get());
    }

    // True when a record stream reads from the source named `source`.
    bool recordingFrom(const QString& source) const {
        // pactl's short listings are tab-separated with the index first. The source's index is
        // found by its name, then any source-output whose second field is that index counts. A
        // source that no longer exists reads as false.
        QString index;
        for (const QString& line : server.pactl({"list", "short", "sources"}).split('\n')) {
            const QStringList fields = line.split('\t');
            if (fields.size() > 1 && fields[1] == source)
                index = fields[0];
        }
        if (index.isEmpty())
            return false;
        for (const QString& line : server.pactl({"list", "short", "source-outputs"}).split('\n')) {
            const QStringList fields = line.split('\t');
            if (fields.size() > 1 && fields[1] == index)
                return true;
        }
        return false;
    }
    QStringList privateFiles() const {
        // Hidden and system entries are included so that no leftover file in the temporary
        // directory escapes the empty-list checks.
        return QDir(paths.temporary).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // The engine has finished once either a final text or an error has arrived.
    bool delivered() const { return !finals.isEmpty() || !errors.isEmpty(); }

    // Members are initialized in declaration order. The server comes first because audio and auth
    // take its address, and storage needs paths and recognizers declared above it.
    PulseTestServer server;
    QtMainQueue queue;
    SystemClock clock;
    MemoryUserDefaults defaults;
    FakePaths paths;
    PulseAudioEngineFactory audio{server.address()};
    PulseAuthorization auth{server.address()};
    PocketSphinxRecognizerFactory recognizers;
    ModelStorage storage{paths, &recognizers};
    PosixProcessRunner runner;
    std::shared_ptr<LocalTranscriber> local;
    std::shared_ptr<TranscriptionEngine> engine;
    QStringList partials, finals, errors;
};

} // namespace

TEST_F(EnginePulseTest, LiveDictationOfSpeechPlayedIntoTheMicrophone) {
    makeEngine("apple-en-US-ondevice");
    engine->startRecording();
    // Starting is asynchronous; capture counts as running only once the server shows a record
    // stream on quorvane_mic.
    ASSERT_TRUE(waitUntil([&] { return recordingFrom("quorvane_mic"); }))
        << errors.join(';').toStdString();
    EXPECT_EQ(engine->phase(), TranscriptionEngine::Phase::capturing);
    playGoForward();
    engine->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return delivered(); }));
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(finals, QStringList{kPhrase});
    // Hypotheses arrive while the audio plays, before stopRecording.
    EXPECT_FALSE(partials.isEmpty()); // hypotheses streamed in while it was spoken
    EXPECT_EQ(engine->phase(), TranscriptionEngine::Phase::idle);
    // After the final result the record stream must close within 5 s.
    EXPECT_TRUE(waitUntil([&] { return !recordingFrom("quorvane_mic"); }, 5000));
}

TEST_F(EnginePulseTest, LocalRecordingHandsTheRuntimeA16kHzWavOfWhatWasSaid) {
    installWhisperScript();
    makeEngine("whisper-base-en-q5");
    engine->startRecording();
    // quorvane_local_ followed by 36 uppercase hex digits and dashes, then .caf.
    const QRegularExpression caf("^quorvane_local_[0-9A-F-]{36}\\.caf$");
    ASSERT_TRUE(waitUntil([&] { return recordingFrom("quorvane_mic"); }))
        << errors.join(';').toStdString();
    EXPECT_EQ(privateFiles().filter(caf).size(), 1) << privateFiles().join(' ').toStdString();
    // Local models report this placeholder while recording instead of streaming hypotheses.
    EXPECT_EQ(partials, QStringList{"Recording with Whisper Base..."});
    playGoForward();
    engine->stopRecording();
    // 20 s, since the runtime runs as a separate process after the recording is converted.
    ASSERT_TRUE(waitUntil([&] { return delivered(); }, 20000));

    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(finals, QStringList{"the runtime heard it"});
    const AudioFacts wav = readAudio(receivedWav());
    ASSERT_TRUE(isTranscriptionWav(wav));
    // Frames at 16 kHz give the duration, which must match the played clip within half a second.
    EXPECT_NEAR(static_cast<double>(wav.frames) / 16000, goForwardSeconds(), 0.5);
    EXPECT_GT(wav.peak(), 0.1); // the speech, not silence
    // The recording and the converted audio are gone once the text is in.
    EXPECT_EQ(privateFiles(), QStringList());
}

TEST_F(EnginePulseTest, RemovingTheMicrophoneEndsALocalRecording) {
    installWhisperScript();
    makeEngine("whisper-base-en-q5");
    engine->startRecording();
    ASSERT_TRUE(waitUntil([&] { return recordingFrom("quorvane_mic"); }))
        << errors.join(';').toStdString();
    // The one file is the recording in progress.
    ASSERT_EQ(privateFiles().size(), 1);

    const int remap = server.moduleIndex("module-remap-source");
    ASSERT_GE(remap, 0);
    bool ok = false;
    server.pactl({"unload-module", QString::number(remap)}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(waitUntil([&] { return delivered(); }));

    // Losing the input ends a local recording with this error instead of transcribing what was
    // captured.
    EXPECT_EQ(errors, QStringList{"Audio input changed. Start local dictation again."});
    EXPECT_EQ(finals, QStringList());
    EXPECT_EQ(engine->phase(), TranscriptionEngine::Phase::idle);
    EXPECT_EQ(privateFiles(), QStringList());
    // No WAV was handed to the script, so the runtime never ran.
    EXPECT_FALSE(QFile::exists(receivedWav())); // nothing was transcribed
}

TEST_F(EnginePulseTest, LiveDictationGoesOnWithTheNewDefaultMicrophone) {
    makeEngine("apple-en-US-ondevice");
    engine->startRecording();
    ASSERT_TRUE(waitUntil([&] { return recordingFrom("quorvane_mic"); }))
        << errors.join(';').toStdString();
    // The recognizer closes the phrase at the pause after it: the text is committed (and
    // reported once more as committed when the next task starts).
    playGoForward();
    // The phrase shows up once when the pause commits it and again when the next task starts, so
    // two copies mean it was committed.
    ASSERT_TRUE(waitUntil([&] { return partials.count(kPhrase) >= 2; }, 5000))
        << partials.join('|').toStdString();

    const int remap = server.moduleIndex("module-remap-source");
    ASSERT_GE(remap, 0);
    bool ok = false;
    server.pactl({"unload-module", QString::number(remap)}, &ok);
    ASSERT_TRUE(ok);
    // A new source is created and made the default; capture must move to it without an error.
    server.pactl({"load-module", "module-remap-source", "source_name=quorvane_mic2",
                  "master=quorvane_feed.monitor"},
                 &ok);
    ASSERT_TRUE(ok);
    server.pactl({"set-default-source", "quorvane_mic2"}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(waitUntil([&] { return recordingFrom("quorvane_mic2"); }))
        << errors.join(';').toStdString();
    EXPECT_EQ(errors, QStringList());

    playGoForward();
    engine->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return delivered(); }));
    EXPECT_EQ(errors, QStringList());
    // Text from before and after the switch is joined with one space.
    EXPECT_EQ(finals, QStringList{kPhrase + " " + kPhrase});
}

TEST_F(EnginePulseTest, LiveDictationNeverFollowsTheDefaultSourceToTheSpeakersMonitor) {
    makeEngine("apple-en-US-ondevice");
    engine->startRecording();
    ASSERT_TRUE(waitUntil([&] { return recordingFrom("quorvane_mic"); }))
        << errors.join(';').toStdString();

    const int remap = server.moduleIndex("module-remap-source");
    ASSERT_GE(remap, 0);
    bool ok = false;
    server.pactl({"unload-module", QString::number(remap)}, &ok);
    ASSERT_TRUE(ok);
    // The server falls back to the only source left: the monitor of the speakers.
    ASSERT_TRUE(waitUntil(
        [&] { return server.pactl({"get-default-source"}).trimmed() == "quorvane_feed.monitor"; }));
    // Capture restarts half a second after the change and finds no microphone.
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 5000));
    // What the speakers play now reaches nothing of ours.
    playGoForward();

    // Exactly one error, and the speech played afterwards reaches neither partials nor finals.
    EXPECT_EQ(errors, QStringList{"No valid microphone input format was available."});
    EXPECT_EQ(finals, QStringList());
    EXPECT_FALSE(partials.contains(kPhrase)) << partials.join('|').toStdString();
    EXPECT_EQ(engine->phase(), TranscriptionEngine::Phase::idle);
}
