// The recording lifecycle: start, permissions, stop, cancel and late events.
#include "EngineFixture.h"

#include <thread>

using namespace quorvane;
using namespace quorvane::test;
using Phase = TranscriptionEngine::Phase;

namespace {

const QString kWhisperLine = QStringLiteral("partial: Recording with Whisper Base...");

// Ready-made states a row starts from.
void idleLive(EngineWorld& w) {
    w.makeEngine();
}
void startingLive(EngineWorld& w) {
    w.auth.microphone = AuthorizationStatus::notDetermined;
    w.makeEngine();
    w.engine->startRecording();
}
void startingLocal(EngineWorld& w) {
    w.installWhisper();
    ModelPreferences::setSelectedModel(w.defaults, EngineWorld::whisperModel());
    w.auth.microphone = AuthorizationStatus::notDetermined;
    w.makeEngine();
    w.engine->startRecording();
}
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
    w.audio.last()->deliver(std::vector<float>(4096, 0.25f));
    w.queue.runPending();
    w.takeEvents();
}
void finishingLive(EngineWorld& w) {
    capturingLive(w);
    w.engine->stopRecording();
}
void finishingLocal(EngineWorld& w) {
    capturingLocal(w);
    w.local->hold();
    w.engine->stopRecording();
    ASSERT_TRUE(w.local->waitForCalls(1));
}

// Lets the background transcription finish and its result arrive.
void finishTranscription(EngineWorld& w) {
    w.finishBackgroundWork();
}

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
             ASSERT_TRUE(w.auth.answerMicrophone(false));
             w.queue.runPending();
         },
         Phase::idle,
         {"error: Microphone access is required for dictation."}},
        {"starting, local model deleted meanwhile: idle with an error",
         startingLocal,
         [](EngineWorld& w) {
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
             EXPECT_EQ(w.enUS->tasks.size(), 1u);
         },
         Phase::capturing,
         {}},
        {"capturing set-up fails, no microphone format (live)",
         [](EngineWorld& w) {
             w.audio.output = w.audio.input = AudioFormat{0, 0};
             w.makeEngine();
         },
         [](EngineWorld& w) { w.engine->startRecording(); },
         Phase::idle,
         {"error: No valid microphone input format was available."}},
        {"capturing on the input format when the output format is unusable (local)",
         [](EngineWorld& w) {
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
             w.task(0)->finish(false, RecognitionError{"kLSRErrorDomain", 300, "network down"});
             w.queue.runPending();
         },
         Phase::idle,
         {"error: Speech recognition: network down"}},
        {"capturing, failure during capture (local): device changed",
         capturingLocal,
         [](EngineWorld& w) {
             ASSERT_TRUE(w.audio.last()->fireConfigurationChange());
             w.queue.runPending();
         },
         Phase::idle,
         {"error: Audio input changed. Start local dictation again."}},
        {"finishing (live), recognizer completes: one final text",
         finishingLive,
         [](EngineWorld& w) {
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

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld w;
        row.from(w);
        w.takeEvents();
        row.event(w);
        EXPECT_STREQ(phaseName(w.engine->phase()), phaseName(row.phase));
        EXPECT_EQ(w.takeEvents(), row.callbacks);
        if (row.later) {
            row.later(w);
            EXPECT_STREQ(phaseName(w.engine->phase()), phaseName(row.laterPhase));
            EXPECT_EQ(w.takeEvents(), row.laterCallbacks);
        }
        // Whatever happened, nothing private is left once the engine is idle.
        if (w.engine->phase() == Phase::idle) {
            w.local->release();
            EXPECT_TRUE(w.local->waitIdle());
            EXPECT_EQ(w.privateFiles(), QStringList()) << row.name;
        }
    }
}

TEST(EngineLifecycle, PermissionStatusesGiveTheirMessages) {
    using S = AuthorizationStatus;
    struct Case {
        S microphone;
        S speech;
        bool local;
        QString message; // empty: recording starts
        int microphonePrompts;
        int speechPrompts;
    };
    const std::vector<Case> cases = {
        {S::authorized, S::authorized, false, "", 0, 0},
        {S::denied, S::authorized, false,
         "Microphone access is not granted. Enable it in System Settings.", 0, 0},
        {S::restricted, S::authorized, true,
         "Microphone access is not granted. Enable it in System Settings.", 0, 0},
        {S::unknown, S::authorized, false, "Microphone access is unavailable on this Mac.", 0, 0},
        {S::unknown, S::authorized, true, "Microphone access is unavailable on this Mac.", 0, 0},
        {S::authorized, S::denied, false,
         "Speech Recognition access is not granted. Enable it in System Settings.", 0, 0},
        {S::authorized, S::restricted, false,
         "Speech Recognition access is not granted. Enable it in System Settings.", 0, 0},
        {S::authorized, S::unknown, false, "Speech Recognition is unavailable on this Mac.", 0, 0},
        // Local models never ask for speech recognition.
        {S::authorized, S::denied, true, "", 0, 0},
        // Microphone is examined before speech recognition.
        {S::denied, S::denied, false,
         "Microphone access is not granted. Enable it in System Settings.", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.microphone) << "/" << int(c.speech) << " local " << c.local);
        EngineWorld w;
        w.auth.microphone = c.microphone;
        w.auth.speech = c.speech;
        if (c.local)
            w.useWhisper();
        else
            w.makeEngine();
        w.engine->startRecording();
        w.queue.runPending();
        if (c.message.isEmpty()) {
            EXPECT_EQ(w.engine->phase(), Phase::capturing);
        } else {
            EXPECT_EQ(w.engine->phase(), Phase::idle);
            EXPECT_EQ(w.takeEvents(), QStringList{"error: " + c.message});
            EXPECT_EQ(w.audio.last()->starts(), 0);
        }
        EXPECT_EQ(w.auth.microphoneRequests(), c.microphonePrompts);
        EXPECT_EQ(w.auth.speechRequests(), c.speechPrompts);
    }
}

class EngineStart : public EngineFixture {};

TEST_F(EngineStart, SpeechPromptAnsweredThenMicrophonePromptThenRecording) {
    auth.microphone = AuthorizationStatus::notDetermined;
    auth.speech = AuthorizationStatus::notDetermined;
    makeEngine();
    engine->startRecording();
    ASSERT_TRUE(auth.answerMicrophone(true));
    queue.runPending();
    EXPECT_EQ(auth.speechRequests(), 1);
    ASSERT_TRUE(auth.answerSpeech(AuthorizationStatus::authorized));
    EXPECT_EQ(phase(), Phase::starting); // the answer waits for the main queue
    queue.runPending();
    EXPECT_EQ(phase(), Phase::capturing);
    EXPECT_EQ(enUS->tasks.size(), 1u);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(EngineStart, SpeechPromptRefused) {
    auth.speech = AuthorizationStatus::notDetermined;
    makeEngine();
    engine->startRecording();
    ASSERT_TRUE(auth.answerSpeech(AuthorizationStatus::denied));
    queue.runPending();
    EXPECT_EQ(takeEvents(), QStringList{"error: Speech Recognition access is required for "
                                        "dictation."});
    EXPECT_EQ(phase(), Phase::idle);
}

TEST_F(EngineStart, OnlyTheLatestStartsPermissionAnswerCounts) {
    auth.microphone = AuthorizationStatus::notDetermined;
    makeEngine();
    engine->startRecording();
    engine->startRecording();
    ASSERT_EQ(auth.microphoneRequests(), 2);
    // The first prompt is refused: it belongs to a stale start and reports nothing.
    ASSERT_TRUE(auth.answerMicrophone(false));
    queue.runPending();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(phase(), Phase::starting);
    ASSERT_TRUE(auth.answerMicrophone(true));
    queue.runPending();
    EXPECT_EQ(phase(), Phase::capturing);
    EXPECT_EQ(enUS->tasks.size(), 1u);
}

TEST_F(EngineStart, LateGrantAfterANewerStartStartsOnlyTheNewer) {
    auth.microphone = AuthorizationStatus::notDetermined;
    makeEngine();
    engine->startRecording();
    engine->startRecording();
    ASSERT_TRUE(auth.answerMicrophone(true));
    queue.runPending();
    // The status is now authorized, but the answer of the first start must not begin a
    // recording of its own; the second start is still waiting for its own answer.
    EXPECT_EQ(phase(), Phase::starting);
    EXPECT_TRUE(enUS->tasks.empty());
    ASSERT_TRUE(auth.answerMicrophone(true));
    queue.runPending();
    EXPECT_EQ(enUS->tasks.size(), 1u);
    EXPECT_EQ(audio.last()->starts(), 1);
}

TEST_F(EngineStart, DeletedLocalModelFailsBeforeAnyMicrophonePrompt) {
    auth.microphone = AuthorizationStatus::notDetermined;
    installWhisper(/*file*/ false, /*runtime*/ true);
    ModelPreferences::setSelectedModel(defaults, whisperModel());
    makeEngine();
    engine->startRecording();
    EXPECT_EQ(takeEvents(), QStringList{"error: Download Whisper Base before using it."});
    EXPECT_EQ(auth.microphoneRequests(), 0);
    EXPECT_EQ(phase(), Phase::idle);
}

TEST_F(EngineStart, MissingRuntimeGivesItsInstallHint) {
    installWhisper(/*file*/ true, /*runtime*/ false);
    ModelPreferences::setSelectedModel(defaults, whisperModel());
    makeEngine();
    engine->startRecording();
    EXPECT_EQ(takeEvents(),
              QStringList{"error: Install whisper.cpp with Homebrew: brew install whisper-cpp"});
}

TEST_F(EngineStart, LiveModelWithoutRecognizer) {
    ModelPreferences::setSelectedModel(defaults, model("apple-de-DE-ondevice"));
    makeEngine();
    engine->startRecording();
    EXPECT_EQ(takeEvents(), QStringList{"error: Speech recognizer unavailable for Apple Speech "
                                        "German - On-Device"});
}

TEST_F(EngineStart, FromABackgroundThreadOneTurnLater) {
    makeEngine();
    std::thread([&] { engine->startRecording(); }).join();
    EXPECT_EQ(phase(), Phase::idle);
    EXPECT_TRUE(enUS->tasks.empty());
    queue.runPending();
    EXPECT_EQ(phase(), Phase::capturing);
    EXPECT_EQ(enUS->tasks.size(), 1u);
    std::thread([&] { engine->stopRecording(); }).join();
    EXPECT_EQ(phase(), Phase::capturing);
    queue.runPending();
    EXPECT_EQ(phase(), Phase::finishing);
    queue.advance(1.5);
    EXPECT_EQ(takeEvents(), QStringList{"final: "});
}

TEST_F(EngineStart, NewStartBeforeTheLiveFinalTextDropsIt) {
    makeEngine();
    engine->startRecording();
    task(0)->hypothesize("first");
    queue.runPending();
    engine->stopRecording();
    engine->startRecording();
    task(0)->finishRecognition("first");
    queue.advance(5);
    EXPECT_EQ(takeEvents(), QStringList{"partial: first"});
    EXPECT_EQ(phase(), Phase::capturing);
    task(1)->hypothesize("second");
    queue.runPending();
    engine->stopRecording();
    task(1)->finishRecognition("second");
    queue.runPending();
    EXPECT_EQ(takeEvents(), (QStringList{"partial: second", "final: second"}));
}

TEST_F(EngineStart, NewStartDuringALocalTranscriptionDropsTheOldResult) {
    useWhisper();
    engine->startRecording();
    local->hold();
    engine->stopRecording();
    ASSERT_TRUE(local->waitForCalls(1));
    engine->startRecording();
    EXPECT_EQ(phase(), Phase::capturing);
    finishBackgroundWork();
    EXPECT_EQ(phase(), Phase::capturing);
    EXPECT_EQ(takeEvents(), (QStringList{kWhisperLine, kWhisperLine}));
    local->setTranscript({QStringLiteral("second take"), std::nullopt});
    engine->stopRecording();
    ASSERT_TRUE(queue.pumpUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(takeEvents(), QStringList{"final: second take"});
    ASSERT_EQ(local->calls().size(), 2u);
    EXPECT_NE(local->calls()[0].path, local->calls()[1].path);
    EXPECT_EQ(privateFiles(), QStringList());
}

TEST_F(EngineStart, SetModelIsIgnoredWhileBusyAndStoredWhenIdle) {
    useWhisper();
    engine->startRecording();
    local->hold();
    engine->stopRecording();
    ASSERT_EQ(phase(), Phase::finishing);
    engine->setModel(liveModel());
    EXPECT_EQ(engine->currentModel().id(), whisperModel().id());
    EXPECT_EQ(defaults.stringForKey(ModelPreferences::selectedModelKey), whisperModel().id());
    local->release();
    ASSERT_TRUE(queue.pumpUntil([&] { return phase() == Phase::idle; }));
    engine->setModel(liveModel());
    EXPECT_EQ(engine->currentModel().id(), liveModel().id());
    EXPECT_EQ(defaults.stringForKey(ModelPreferences::selectedModelKey), liveModel().id());
    // The new model is used by the next recording.
    engine->startRecording();
    EXPECT_EQ(enUS->tasks.size(), 1u);
}
