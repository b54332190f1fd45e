// Starting a recording: permission prompts, readiness checks, late answers, threads.
#include "EngineFixture.h"
#include "models/ModelRuntimes.h"

#include <QDir>

#include <thread>

using namespace quorvane;
using namespace quorvane::test;
using Phase = TranscriptionEngine::Phase;

namespace {
const QString kWhisperLine = QStringLiteral("partial: Recording with Whisper Base...");
} // namespace

// Each row sets both permission statuses and whether a local model is chosen. The row then either
// reaches capturing or ends idle with exactly one error event and no audio start. No row uses
// notDetermined, so every row expects zero prompts. The two local rows with an authorized
// microphone show that the speech status is not consulted for a local model.
TEST(EngineLifecycle, PermissionStatusesGiveTheirMessages) {
    using S = AuthorizationStatus;
    // One table row: the two statuses, the local-model flag, the expected error text, and how many
    // prompts of each kind the start may raise.
    struct Case {
        S microphone;
        S speech;
        bool local;
        QString message; // empty: recording starts
        // Expected microphone prompt count. It is zero in every row because none of these statuses
        // is one that asks the user.
        int microphonePrompts;
        int speechPrompts;
    };
    const std::vector<Case> cases = {
        {S::authorized, S::authorized, false, "", 0, 0},
        {S::denied, S::authorized, false,
         "Microphone access is not granted. Enable it in Settings.", 0, 0},
        {S::restricted, S::authorized, true,
         "Microphone access is not granted. Enable it in Settings.", 0, 0},
        {S::unknown, S::authorized, false, "Microphone access is unavailable on this computer.", 0,
         0},
        {S::unknown, S::authorized, true, "Microphone access is unavailable on this computer.", 0,
         0},
        {S::authorized, S::denied, false,
         "Speech Recognition access is not granted. Enable it in Settings.", 0, 0},
        {S::authorized, S::restricted, false,
         "Speech Recognition access is not granted. Enable it in Settings.", 0, 0},
        {S::authorized, S::unknown, false, "Speech Recognition is unavailable on this computer.", 0,
         0},
        // Local models never ask for speech recognition.
        {S::authorized, S::denied, true, "", 0, 0},
        // Microphone is examined before speech recognition.
        {S::denied, S::denied, false, "Microphone access is not granted. Enable it in Settings.", 0,
         0},
    };
    for (const Case& c : cases) {
        // The trace prints the enum values as numbers plus the local flag, so a failing row can be
        // found in the table.
        SCOPED_TRACE(testing::Message()
                     << int(c.microphone) << "/" << int(c.speech) << " local " << c.local);
        // A fresh world for each row keeps prompt counters, events and audio fakes from leaking
        // between cases.
        EngineWorld w;
        w.auth.microphone = c.microphone;
        w.auth.speech = c.speech;
        // useWhisper both selects the local Whisper model and builds the engine, while makeEngine
        // builds it with the default live model.
        if (c.local)
            w.useWhisper();
        else
            w.makeEngine();
        w.engine->startRecording();
        // Runs whatever start posted to the main queue, so the phase checked below is the settled
        // outcome.
        w.queue.runPending();
        if (c.message.isEmpty()) {
            EXPECT_EQ(w.engine->phase(), Phase::capturing);
        } else {
            EXPECT_EQ(w.engine->phase(), Phase::idle);
            EXPECT_EQ(w.takeEvents(), QStringList{"error: " + c.message});
            // audio.last() is the newest audio fake. Zero starts proves capture never opened on a
            // refusal.
            EXPECT_EQ(w.audio.last()->starts(), 0);
        }
        // Counted over the whole row, so a prompt raised by either path makes the row fail.
        EXPECT_EQ(w.auth.microphoneRequests(), c.microphonePrompts);
        EXPECT_EQ(w.auth.speechRequests(), c.speechPrompts);
    }
}

class EngineStart : public EngineFixture {};

// Both permissions are undetermined. The microphone answer is given first, and one queue turn must
// pass before the speech prompt is counted. Recording begins only once the speech answer has also
// gone through the main queue.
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
    // Exactly one recognition task on the en-US recognizer means a single recording began.
    EXPECT_EQ(enUS->tasks.size(), 1u);
    // A start that succeeds emits no events at all.
    EXPECT_TRUE(events.isEmpty());
}

// A refused prompt gives different wording from an already-denied status in the table above. It
// says access is required rather than pointing to Settings.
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

// Two back-to-back starts each raise their own microphone prompt. Answers are consumed in order,
// so the first answer belongs to the superseded start.
TEST_F(EngineStart, OnlyTheLatestStartsPermissionAnswerCounts) {
    auth.microphone = AuthorizationStatus::notDetermined;
    makeEngine();
    engine->startRecording();
    engine->startRecording();
    ASSERT_EQ(auth.microphoneRequests(), 2);
    // The first prompt is refused: it belongs to a stale start and reports nothing.
    ASSERT_TRUE(auth.answerMicrophone(false));
    // The stale refusal is dropped silently: no error event, and the engine keeps waiting in
    // starting for the newer prompt.
    queue.runPending();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(phase(), Phase::starting);
    ASSERT_TRUE(auth.answerMicrophone(true));
    queue.runPending();
    EXPECT_EQ(phase(), Phase::capturing);
    EXPECT_EQ(enUS->tasks.size(), 1u);
}

// The reverse of the previous test. A grant for the stale start changes the status to authorized
// but must still not start capture. Only the answer to the newest start does that.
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
    // A single audio start confirms that the stale grant did not open a second capture.
    EXPECT_EQ(audio.last()->starts(), 1);
}

// The Whisper file is absent while its runtime is present. Start fails at once, with no queue turn
// and no microphone prompt, even though the microphone status is still undetermined.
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

// An empty config.json in the model folder is enough for the files to pass. The failure therefore
// comes from the missing runtime, and the message is exactly the runtime's own install hint.
TEST_F(EngineStart, MissingRuntimeGivesItsInstallHint) {
    // Voxtral's model files without voxmlx.
    const STTModel voxtral = model("voxtral-mini-realtime-6bit");
    const QString folder = storage.pathInModels(*voxtral.fileName());
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile config(folder + "/config.json");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.close();
    ModelPreferences::setSelectedModel(defaults, voxtral);
    makeEngine();
    engine->startRecording();
    EXPECT_EQ(takeEvents(), QStringList{"error: " + VoxtralRuntime::installHint()});
}

// The outcome depends on the build. With Whisper compiled in, an absent external runtime does not
// matter and recording starts with its status line. Otherwise the Whisper install hint is
// reported.
TEST_F(EngineStart, AWhisperModelNeedsNoProgramWhenWhisperIsBuiltIn) {
    installWhisper(/*file*/ true, /*runtime*/ false);
    ModelPreferences::setSelectedModel(defaults, whisperModel());
    makeEngine();
    engine->startRecording();
    if (WhisperRuntime::isBuiltIn())
        EXPECT_EQ(takeEvents(), QStringList{"partial: Recording with Whisper Base..."});
    else
        EXPECT_EQ(takeEvents(), QStringList{"error: " + WhisperRuntime::installHint()});
}

// The German on-device model has no recognizer to use, so start fails with a message naming the
// model's display name.
TEST_F(EngineStart, LiveModelWithoutRecognizer) {
    ModelPreferences::setSelectedModel(defaults, model("apple-de-DE-ondevice"));
    makeEngine();
    engine->startRecording();
    EXPECT_EQ(takeEvents(), QStringList{"error: Speech recognizer unavailable for Built-in Speech "
                                        "German - On-Device"});
}

// Calls made from another thread do not act at once. Both start and stop take effect only on the
// next main-queue turn, as the unchanged phases before each runPending show.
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
    // Advancing the queue by 1.5 lets the timed finish complete. No hypothesis was given, so the
    // final text is empty.
    queue.advance(1.5);
    EXPECT_EQ(takeEvents(), QStringList{"final: "});
}

// Stop followed immediately by start: the first task's final text arrives after the new start and
// must be dropped. Only the partial it sent earlier was reported. The second recording then
// finishes normally with both its partial and its final text.
TEST_F(EngineStart, NewStartBeforeTheLiveFinalTextDropsIt) {
    makeEngine();
    engine->startRecording();
    task(0)->hypothesize("first");
    queue.runPending();
    engine->stopRecording();
    engine->startRecording();
    task(0)->finishRecognition("first");
    // Advancing by 5 gives any pending timer of the first recording time to fire. Still nothing
    // beyond the first partial appears, and the new recording stays capturing.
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

// hold keeps the first local transcription in progress, so the second start overlaps it. Finishing
// that held work must not change the phase or emit the old transcript.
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
    // One Whisper status line for each of the two starts.
    EXPECT_EQ(takeEvents(), (QStringList{kWhisperLine, kWhisperLine}));
    local->setTranscript({QStringLiteral("second take"), std::nullopt});
    engine->stopRecording();
    ASSERT_TRUE(queue.pumpUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(takeEvents(), QStringList{"final: second take"});
    ASSERT_EQ(local->calls().size(), 2u);
    // Each recording was transcribed from its own audio path. The empty privateFiles list shows
    // both temporary files were removed.
    EXPECT_NE(local->calls()[0].path, local->calls()[1].path);
    EXPECT_EQ(privateFiles(), QStringList());
}

// While the engine is finishing, setModel changes neither the current model nor the stored
// preference. Once the engine is idle, both change, and the next start uses the live recognizer.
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
    // One en-US task proves the recording after the switch went to the newly selected live model.
    EXPECT_EQ(enUS->tasks.size(), 1u);
}
