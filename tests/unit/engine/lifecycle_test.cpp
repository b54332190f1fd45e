// The recording lifecycle: start, permissions, stop, cancel and late events.
#include "EngineFixture.h"

#include <thread>

using namespace quorvane;
using namespace quorvane::test;
using Phase = TranscriptionEngine::Phase;

namespace {

// The partial text a local recording reports once capture starts; rows that begin local capture
// expect it as their only callback.
const QString kWhisperLine = QStringLiteral("partial: Recording with Whisper Base...");

// Ready-made states a row starts from.
void idleLive(EngineWorld& w) {
    w.makeEngine();
}
// Leaving the microphone undetermined makes startRecording wait on a permission prompt, so the
// engine stays in starting until a row answers it.
void startingLive(EngineWorld& w) {
    w.auth.microphone = AuthorizationStatus::notDetermined;
    w.makeEngine();
    w.engine->startRecording();
}
// Like startingLive, but with the local model installed and selected, so an answered prompt leads
// into local capture.
void startingLocal(EngineWorld& w) {
    w.installWhisper();
    ModelPreferences::setSelectedModel(w.defaults, EngineWorld::whisperModel());
    w.auth.microphone = AuthorizationStatus::notDetermined;
    w.makeEngine();
    w.engine->startRecording();
}
// Running the queue lets the hypothesis be reported, so the engine has text to deliver later; the
// events are then discarded so a row sees only what its own event causes.
void capturingLive(EngineWorld& w) {
    w.makeEngine();
    w.engine->startRecording();
    w.task(0)->hypothesize(QStringLiteral("hello there"));
    w.queue.runPending();
    w.takeEvents();
}
void capturingLocal(EngineWorld& w) {
    w.useWhisper();
    w.engine->startRecording();
    // One 4096-frame buffer of a constant level gives the recording content before any stop.
    w.audio.last()->deliver(std::vector<float>(4096, 0.25f));
    w.queue.runPending();
    w.takeEvents();
}
void finishingLive(EngineWorld& w) {
    capturingLive(w);
    w.engine->stopRecording();
}
// hold keeps the local runtime from returning, so the stop leaves the engine in finishing instead
// of idle.
void finishingLocal(EngineWorld& w) {
    capturingLocal(w);
    w.local->hold();
    w.engine->stopRecording();
    // Waiting for the first runtime call makes sure the transcription has really begun before the
    // row's event is applied.
    ASSERT_TRUE(w.local->waitForCalls(1));
}

// Lets the background transcription finish and its result arrive.
void finishTranscription(EngineWorld& w) {
    w.finishBackgroundWork();
}

// One transition: the state to start from, the event applied to it, and the phase and callback
// strings expected right after. If later is set, it runs next and is checked against laterPhase
// and laterCallbacks.
struct Row {
    const char* name;
    std::function<void(EngineWorld&)> from;
    std::function<void(EngineWorld&)> event;
    Phase phase;
    QStringList callbacks;
    // What happens later (virtual time, answers, background results), if anything.
    std::function<void(EngineWorld&)> later = nullptr;
    Phase laterPhase = Phase::idle;
    QStringList laterCallbacks = {};
};

} // namespace

TEST(EngineLifecycle, TransitionTable) {
    const std::vector<Row> rows = {
        {"idle, start: starting until the microphone answers",
         startingLive,
         [](EngineWorld&) {},
         Phase::starting,
         {}},
        {"starting, microphone prompt refused: idle with an error",
         startingLive,
         [](EngineWorld& w) {
             // runPending lets the queued handling of the answer run before the phase is checked.
             ASSERT_TRUE(w.auth.answerMicrophone(false));
             w.queue.runPending();
         },
         Phase::idle,
         {"error: Microphone access is required for dictation."}},
        {"starting, local model deleted meanwhile: idle with an error",
         startingLocal,
         [](EngineWorld& w) {
             // Deleting the model file between the prompt and its answer checks that the model is
             // looked up again when permission arrives, not only at the start.
             QFile::remove(w.storage.pathInModels(*EngineWorld::whisperModel().fileName()));
             ASSERT_TRUE(w.auth.answerMicrophone(true));
             w.queue.runPending();
         },
         Phase::idle,
         {"error: Download Whisper Base before using it."}},
        {"starting, checks pass (local): capturing with the recording line",
         startingLocal,
         [](EngineWorld& w) {
             ASSERT_TRUE(w.auth.answerMicrophone(true));
             w.queue.runPending();
         },
         Phase::capturing,
         {kWhisperLine}},
        {"starting, checks pass (live): capturing",
         startingLive,
         [](EngineWorld& w) {
             ASSERT_TRUE(w.auth.answerMicrophone(true));
             w.queue.runPending();
             // Granting permission creates exactly one recognition task.
             EXPECT_EQ(w.enUS->tasks.size(), 1u);
         },
         Phase::capturing,
         {}},
        {"capturing set-up fails, no microphone format (live)",
         [](EngineWorld& w) {
             // Zero sample rate and channel count in both formats leave no usable microphone
             // format.
             w.audio.output = w.audio.input = AudioFormat{0, 0};
             w.makeEngine();
         },
         [](EngineWorld& w) { w.engine->startRecording(); },
         Phase::idle,
         {"error: No valid microphone input format was available."}},
        {"capturing on the input format when the output format is unusable (local)",
         [](EngineWorld& w) {
             // The zero rate makes the output format unusable; the row expects capture to go on
             // with the 16 kHz mono input format.
             w.audio.output = AudioFormat{0, 2};
             w.audio.input = AudioFormat{16000, 1};
             w.useWhisper();
         },
         [](EngineWorld& w) { w.engine->startRecording(); },
         Phase::capturing,
         {kWhisperLine}},
        {"capturing set-up fails, audio engine does not start (local)",
         [](EngineWorld& w) {
             w.audio.startError = QStringLiteral("device busy");
             w.useWhisper();
         },
         [](EngineWorld& w) { w.engine->startRecording(); },
         Phase::idle,
         {"error: Audio engine: device busy"}},
        {"capturing set-up fails, audio engine does not start (live)",
         [](EngineWorld& w) {
             w.audio.startError = QStringLiteral("device busy");
             w.makeEngine();
         },
         [](EngineWorld& w) { w.engine->startRecording(); },
         Phase::idle,
         {"error: Audio engine: device busy"}},
        {"capturing set-up fails, recording file cannot be made (local)",
         [](EngineWorld& w) {
             // Clearing the temporary folder path leaves the local recorder nowhere to create its
             // file.
             w.paths.temporary.clear();
             w.useWhisper();
         },
         [](EngineWorld& w) { w.engine->startRecording(); },
         Phase::idle,
         {"error: Audio recorder: No private temporary folder is available."}},
        {"starting, stop: idle with an empty final text at once",
         startingLive,
         [](EngineWorld& w) { w.engine->stopRecording(); },
         Phase::idle,
         {"final: "},
         [](EngineWorld& w) {
             // Granting afterwards starts nothing.
             ASSERT_TRUE(w.auth.answerMicrophone(true));
             // Advancing virtual time lets any delayed start run, so the empty task list and zero
             // audio starts show the stop really ended the start.
             w.queue.advance(5);
             EXPECT_TRUE(w.enUS->tasks.empty());
             EXPECT_EQ(w.audio.last()->starts(), 0);
         },
         Phase::idle,
         {}},
        {"capturing, stop (live): finishing, the hypothesis 1.5 s later",
         capturingLive,
         [](EngineWorld& w) { w.engine->stopRecording(); },
         Phase::finishing,
         {},
         [](EngineWorld& w) {
             // Just under 1.5 s nothing is delivered; the last 0.01 s reaches the stop timeout,
             // and the held hypothesis becomes the final text.
             w.queue.advance(1.49);
             EXPECT_TRUE(w.events.isEmpty());
             w.queue.advance(0.01);
         },
         Phase::idle,
         {"final: hello there"}},
        {"capturing, stop (local): finishing, then the transcript",
         capturingLocal,
         [](EngineWorld& w) {
             w.local->hold();
             w.engine->stopRecording();
         },
         Phase::finishing,
         {},
         finishTranscription,
         Phase::idle,
         {"final: hello world"}},
        {"capturing, stop (local), runtime fails: the runtime's message",
         capturingLocal,
         [](EngineWorld& w) {
             w.local->hold();
             // A result with no text and an error message makes the runtime fail with that
             // message, which is reported as is.
             w.local->setTranscript({std::nullopt, QStringLiteral("model exploded")});
             w.engine->stopRecording();
         },
         Phase::finishing,
         {},
         finishTranscription,
         Phase::idle,
         {"error: model exploded"}},
        {"capturing, failure during capture (live): idle with the error",
         capturingLive,
         [](EngineWorld& w) {
             // An error outside the benign set ends the live recording, and its description is
             // reported after the recognition prefix.
             w.task(0)->finish(false, RecognitionError{"kLSRErrorDomain", 300, "network down"});
             w.queue.runPending();
         },
         Phase::idle,
         {"error: Speech recognition: network down"}},
        {"capturing, failure during capture (local): device changed",
         capturingLocal,
         [](EngineWorld& w) {
             // A configuration change cannot be continued in a local recording, so the row expects
             // an error asking to start again.
             ASSERT_TRUE(w.audio.last()->fireConfigurationChange());
             w.queue.runPending();
         },
         Phase::idle,
         {"error: Audio input changed. Start local dictation again."}},
        {"finishing (live), recognizer completes: one final text",
         finishingLive,
         [](EngineWorld& w) {
             // The 5 s advance in later checks that the 1.5 s stop timeout does not send a second
             // final text after this one.
             w.task(0)->finishRecognition(QStringLiteral("hello there."));
             w.task(0)->finish(true);
             w.queue.runPending();
         },
         Phase::idle,
         {"final: hello there."},
         [](EngineWorld& w) { w.queue.advance(5); },
         Phase::idle,
         {}},
        {"finishing (live), stop again: still delivers once",
         finishingLive,
         [](EngineWorld& w) { w.engine->stopRecording(); },
         Phase::finishing,
         {},
         [](EngineWorld& w) { w.queue.advance(5); },
         Phase::idle,
         {"final: hello there"}},
        {"finishing (local), stop again: the transcript still arrives",
         finishingLocal,
         [](EngineWorld& w) { w.engine->stopRecording(); },
         Phase::finishing,
         {},
         finishTranscription,
         Phase::idle,
         {"final: hello world"}},
        {"finishing (local), cancel: the transcript is dropped",
         finishingLocal,
         [](EngineWorld& w) { w.engine->cancelRecording(); },
         Phase::idle,
         {},
         finishTranscription,
         Phase::idle,
         {}},
        {"capturing (live), cancel: nothing follows",
         capturingLive,
         [](EngineWorld& w) { w.engine->cancelRecording(); },
         Phase::idle,
         {},
         [](EngineWorld& w) {
             // A recognition result arriving after the cancel must cause no callback, even after a
             // long wait.
             w.task(0)->finishRecognition(QStringLiteral("late"));
             w.queue.advance(60);
         },
         Phase::idle,
         {}},
        {"capturing (local), cancel: nothing follows, no transcription",
         capturingLocal,
         [](EngineWorld& w) { w.engine->cancelRecording(); },
         Phase::idle,
         {},
         [](EngineWorld& w) {
             w.queue.advance(5);
             // No transcription call was ever made, because the cancel came before any stop handed
             // the recording over.
             EXPECT_TRUE(w.local->calls().empty());
         },
         Phase::idle,
         {}},
        {"starting, cancel: the later answer starts nothing",
         startingLocal,
         [](EngineWorld& w) { w.engine->cancelRecording(); },
         Phase::idle,
         {},
         [](EngineWorld& w) {
             ASSERT_TRUE(w.auth.answerMicrophone(true));
             w.queue.advance(5);
             EXPECT_EQ(w.audio.last()->starts(), 0);
         },
         Phase::idle,
         {}},
        {"idle, stop: no callback",
         idleLive,
         [](EngineWorld& w) { w.engine->stopRecording(); },
         Phase::idle,
         {}},
    };

    // Each row gets a fresh world, so no row can affect another.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld w;
        row.from(w);
        // Events from reaching the starting state are discarded, so the callbacks compared are
        // only those the event caused.
        w.takeEvents();
        row.event(w);
        // Phases are compared by name, so a failure prints readable names rather than enum values.
        EXPECT_STREQ(phaseName(w.engine->phase()), phaseName(row.phase));
        EXPECT_EQ(w.takeEvents(), row.callbacks);
        if (row.later) {
            row.later(w);
            EXPECT_STREQ(phaseName(w.engine->phase()), phaseName(row.laterPhase));
            EXPECT_EQ(w.takeEvents(), row.laterCallbacks);
        }
        // Whatever happened, nothing private is left once the engine is idle.
        if (w.engine->phase() == Phase::idle) {
            // Releasing the held runtime and waiting for it to go idle lets any background
            // transcription end before the private folder is checked.
            w.local->release();
            EXPECT_TRUE(w.local->waitIdle());
            EXPECT_EQ(w.privateFiles(), QStringList()) << row.name;
        }
    }
}
