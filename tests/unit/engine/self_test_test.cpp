// The model self-test as the engine runs it.
#include "EngineFixture.h"

#include <atomic>
#include <thread>

using namespace quorvane;
using namespace quorvane::test;
using Phase = TranscriptionEngine::Phase;
using S = AuthorizationStatus;

namespace {

// Collects completions, which may come from any thread.
struct Outcomes {
    // Each result becomes "passed: " or "failed: " followed by its message, and the calling thread
    // is recorded so a test can check where completions ran.
    void operator()(const ModelTestResult& r) {
        std::lock_guard guard(mutex);
        list << (r.passed ? "passed: " : "failed: ") + r.message;
        threads.push_back(std::this_thread::get_id());
    }
    QStringList take() {
        std::lock_guard guard(mutex);
        // Returns what was gathered and leaves the list empty for the next check; threads is not
        // cleared.
        return std::exchange(list, {});
    }
    int count() {
        std::lock_guard guard(mutex);
        return static_cast<int>(list.size());
    }
    std::mutex mutex;
    QStringList list;
    std::vector<std::thread::id> threads;
};

} // namespace

class ModelSelfTest : public EngineFixture {
protected:
    // The lambda holds its own copy of the shared_ptr, so the Outcomes object lives as long as any
    // callback the engine keeps.
    std::function<void(const ModelTestResult&)> sink() {
        return [o = outcomes](const ModelTestResult& r) { (*o)(r); };
    }
    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
};

// Starting, capturing and finishing are each reached and tried in turn, and every try is refused
// at once.
TEST_F(ModelSelfTest, RefusedWhileDictationIsInAnyPhase) {
    useWhisper();
    // With the microphone undetermined, startRecording waits in the starting phase until the
    // prompt is answered.
    auth.microphone = S::notDetermined;
    engine->startRecording(); // starting
    engine->testModel(whisperModel(), sink());
    ASSERT_TRUE(auth.answerMicrophone(true));
    queue.runPending(); // capturing
    engine->testModel(liveModel(), sink());
    // Holding the local transcriber keeps the engine in finishing after stopRecording.
    local->hold();
    engine->stopRecording(); // finishing
    engine->testModel(whisperModel(), sink());
    EXPECT_EQ(outcomes->take(), QStringList(3, "failed: Stop dictation before testing a model."));
    finishBackgroundWork();
    // None of the refused requests reached the local model, and the held dictation still ends with
    // its transcript.
    EXPECT_TRUE(local->selfTests().empty());
    EXPECT_EQ(takeEvents().last(), "final: hello world");
}

TEST_F(ModelSelfTest, SystemRecognizerOutcomes) {
    struct Case {
        const char* modelID;
        S microphone;
        S speech;
        bool onDevice;
        bool available;
        QString outcome;
    };
    // The de-DE model has no recognizer in this world; the restricted-microphone row with denied
    // speech shows that microphone access is checked before speech access.
    const std::vector<Case> cases = {
        {"apple-en-US-ondevice", S::authorized, S::authorized, true, true,
         "passed: Built-in EN-US passed. Built-in Speech en-US, on-device, mic and speech access "
         "ready."},
        {"apple-en-US-ondevice", S::authorized, S::authorized, false, true,
         "failed: Built-in EN-US does not support on-device recognition on this computer."},
        {"apple-en-US-server", S::authorized, S::authorized, false, true,
         "passed: Built-in EN-US Server passed. Built-in Speech en-US, server, mic and speech "
         "access "
         "ready."},
        {"apple-en-US-server", S::authorized, S::authorized, true, false,
         "failed: Built-in EN-US Server is not available right now."},
        {"apple-de-DE-ondevice", S::authorized, S::authorized, true, true,
         "failed: Built-in Speech recognizer unavailable for Built-in Speech German - On-Device."},
        {"apple-en-US-ondevice", S::denied, S::authorized, true, true,
         "failed: Microphone access is not granted. Enable it in Settings."},
        {"apple-en-US-ondevice", S::restricted, S::denied, true, true,
         "failed: Microphone access is not granted. Enable it in Settings."},
        {"apple-en-US-ondevice", S::unknown, S::authorized, true, true,
         "failed: Microphone access is unavailable on this computer."},
        {"apple-en-US-ondevice", S::authorized, S::restricted, true, true,
         "failed: Speech Recognition access is not granted. Enable it in Settings."},
        {"apple-en-US-ondevice", S::authorized, S::unknown, true, true,
         "failed: Speech Recognition is unavailable on this computer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome.toStdString());
        // A fresh world for each case keeps one case's permissions and recognizer flags from
        // reaching the next.
        EngineWorld w;
        w.auth.microphone = c.microphone;
        w.auth.speech = c.speech;
        w.enUS->onDevice = c.onDevice;
        w.enUS->available = c.available;
        w.makeEngine();
        QStringList got;
        w.engine->testModel(EngineWorld::model(c.modelID), [&](const ModelTestResult& r) {
            got << (r.passed ? "passed: " : "failed: ") + r.message;
        });
        // Answered at once, on the calling thread, without touching the recording state.
        EXPECT_EQ(got, QStringList{c.outcome});
        // Testing a system model leaves the engine idle, starts no audio engine and creates no
        // recognition task.
        EXPECT_EQ(w.engine->phase(), Phase::idle);
        EXPECT_EQ(w.audio.last()->starts(), 0);
        EXPECT_TRUE(w.enUS->tasks.empty());
    }
}

TEST_F(ModelSelfTest, PromptsAreAnsweredLaterOnTheMainQueue) {
    struct Case {
        S microphone;
        S speech;
        std::function<void(EngineWorld&)> answer;
        QString outcome;
    };
    const QString ready =
        "passed: Built-in EN-US passed. Built-in Speech en-US, on-device, mic and "
        "speech access ready.";
    const std::vector<Case> cases = {
        {S::notDetermined, S::authorized, [](EngineWorld& w) { w.auth.answerMicrophone(true); },
         ready},
        {S::notDetermined, S::authorized, [](EngineWorld& w) { w.auth.answerMicrophone(false); },
         "failed: Microphone access is required for dictation."},
        {S::authorized, S::notDetermined,
         [](EngineWorld& w) { w.auth.answerSpeech(S::authorized); }, ready},
        {S::authorized, S::notDetermined, [](EngineWorld& w) { w.auth.answerSpeech(S::denied); },
         "failed: Speech Recognition access is required for dictation."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome.toStdString());
        EngineWorld w;
        w.auth.microphone = c.microphone;
        w.auth.speech = c.speech;
        w.makeEngine();
        QStringList got;
        // Because one permission is undetermined, the result has to wait for the prompt's answer.
        w.engine->testModel(EngineWorld::liveModel(), [&](const ModelTestResult& r) {
            got << (r.passed ? "passed: " : "failed: ") + r.message;
        });
        EXPECT_TRUE(got.isEmpty());
        c.answer(w);
        EXPECT_TRUE(got.isEmpty()); // the answer hops to the main queue first
        // Only running the main queue delivers the result, after the answer.
        w.queue.runPending();
        EXPECT_EQ(got, QStringList{c.outcome});
    }
}

TEST_F(ModelSelfTest, LocalModelRunsInTheBackgroundWithoutBlockingDictation) {
    makeEngine();
    // The self-test result is a pair whose first half is a pass message and second half a failure
    // message; here only the first is set.
    local->setSelfTest(
        {QStringLiteral("Whisper Base passed. Heard: \"Quorvane model test\""), std::nullopt});
    local->hold();
    engine->testModel(whisperModel(), sink());
    // Waiting until the background call has begun means dictation below really starts while the
    // test is running.
    ASSERT_TRUE(local->waitForCalls(1));
    EXPECT_EQ(local->selfTests(), std::vector<QString>{whisperModel().id()});
    // Dictation can start while the test runs.
    engine->startRecording();
    EXPECT_EQ(phase(), Phase::capturing);
    finishBackgroundWork();
    EXPECT_EQ(outcomes->take(),
              QStringList{"passed: Whisper Base passed. Heard: \"Quorvane model test\""});
    ASSERT_EQ(outcomes->threads.size(), 1u);
    // The completion came from a thread other than the test's own.
    EXPECT_NE(outcomes->threads[0], std::this_thread::get_id());
    EXPECT_EQ(phase(), Phase::capturing);

    engine->cancelRecording();
    // Now only the failure half is set, so the same model test fails with that message.
    local->setSelfTest({std::nullopt, QStringLiteral("Missing model file for Whisper Base.")});
    engine->testModel(whisperModel(), sink());
    finishBackgroundWork();
    EXPECT_EQ(outcomes->take(), QStringList{"failed: Missing model file for Whisper Base."});
    // Neither test stored a model selection.
    EXPECT_EQ(defaults.stringForKey(ModelPreferences::selectedModelKey), std::nullopt);
}

TEST_F(ModelSelfTest, ReleasedEngineNeverCompletesALocalTest) {
    makeEngine();
    local->hold();
    engine->testModel(whisperModel(), sink());
    ASSERT_TRUE(local->waitForCalls(1));
    // The engine is released while its self-test is blocked in the hold, so the completion that
    // arrives later must be dropped.
    engine.reset();
    finishBackgroundWork();
    EXPECT_EQ(outcomes->count(), 0);
}

TEST_F(ModelSelfTest, FromABackgroundThread) {
    makeEngine();
    // join() makes sure the call has returned; an empty outcome list afterwards shows the answer
    // did not come on that thread.
    std::thread([&] { engine->testModel(liveModel(), sink()); }).join();
    EXPECT_EQ(outcomes->count(), 0);
    queue.runPending();
    EXPECT_EQ(outcomes->take(), QStringList{"passed: Built-in EN-US passed. Built-in Speech en-US, "
                                            "on-device, mic and speech access ready."});
}
