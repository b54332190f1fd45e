// Live recognition: task chain, rollover, text joining, stop timeout, device change.
#include "EngineFixture.h"

#include <thread>

using namespace quorvane;
using namespace quorvane::test;
using Phase = TranscriptionEngine::Phase;

namespace {

// Builds an error in the domain whose codes 1101, 1107 and 1110 the tests expect the engine to
// treat as a harmless task ending; callers vary only the code.
RecognitionError benign(int code = 1110) {
    return {QStringLiteral("kAFAssistantErrorDomain"), code, QStringLiteral("No speech detected")};
}

} // namespace

// startLive asserts the engine is capturing with exactly one recognition task before a test goes
// on.
class LiveRecognition : public EngineFixture {
protected:
    void startLive() {
        makeEngine();
        engine->startRecording();
        ASSERT_EQ(phase(), Phase::capturing);
        ASSERT_EQ(enUS->tasks.size(), 1u);
    }
    // A buffer of constant samples; the default 1024 frames matches the live tap size.
    std::vector<float> buffer(int frames = 1024) {
        return std::vector<float>(static_cast<size_t>(frames), 0.1f);
    }
};

TEST_F(LiveRecognition, TwoMinuteDictationRollsOverAt50And100Seconds) {
    startLive();
    // The live tap delivers 1024-frame buffers, unlike the 4096 frames used for local recording.
    EXPECT_EQ(audio.last()->bufferFrames(), 1024);
    ASSERT_TRUE(audio.last()->deliver(buffer()));
    EXPECT_EQ(task(0)->request->frames(), 1024);
    task(0)->hypothesize("the first part");
    // At 49.9 s no rollover has happened; the next 0.1 s reaches 50 s, a second task is created
    // and the first is cancelled.
    queue.advance(49.9);
    EXPECT_EQ(enUS->tasks.size(), 1u);
    queue.advance(0.1); // 50 s
    ASSERT_EQ(enUS->tasks.size(), 2u);
    EXPECT_TRUE(task(0)->cancelled);
    // The tap now feeds the new task only.
    ASSERT_TRUE(audio.last()->deliver(buffer(512)));
    // The first task still holds 1024 frames, so nothing reached it after the rollover.
    EXPECT_EQ(task(0)->request->frames(), 1024);
    EXPECT_EQ(task(1)->request->frames(), 512);
    // A late event of the replaced task is ignored.
    task(0)->hypothesize("stale words");
    task(1)->hypothesize("the second part");
    queue.advance(50); // 100 s
    ASSERT_EQ(enUS->tasks.size(), 3u);
    EXPECT_TRUE(task(1)->cancelled);
    task(2)->hypothesize("and the end");
    queue.advance(20); // 120 s
    engine->stopRecording();
    EXPECT_TRUE(task(2)->request->isEnded());
    task(2)->finishRecognition("and the end.");
    queue.runPending();
    // Each rollover repeats the joined text once, and committed fragments are joined with single
    // spaces. The stale hypothesis never appears, and the final text uses the last task's
    // punctuated result.
    EXPECT_EQ(takeEvents(), (QStringList{
                                "partial: the first part",
                                "partial: the first part", // rollover report
                                "partial: the first part the second part",
                                "partial: the first part the second part",
                                "partial: the first part the second part and the end",
                                "final: the first part the second part and the end.",
                            }));
    EXPECT_EQ(phase(), Phase::idle);
    EXPECT_EQ(enUS->tasks.size(), 3u);
    // A long wait after the final text must bring no second delivery from the stop timeout.
    queue.advance(100);
    EXPECT_TRUE(events.isEmpty());
}

TEST(LiveRecognitionGuard, RapidRespawnGuard) {
    // Tasks are ended one after another; before runs ahead of each ending to add time or speech.
    // tasksCreated counts the first task plus every replacement.
    struct Case {
        const char* name;
        // Runs before task `ending` ends.
        std::function<void(EngineWorld&, int ending)> before;
        int endings;
        bool fails;
        size_t tasksCreated;
    };
    // Worked count for the refusal: after six rapid endings the first task plus five replacements
    // exist, and the replacement for the sixth ending is refused, leaving six tasks and an error.
    // In the reset cases, twelve endings give the first task plus twelve replacements, thirteen.
    const std::vector<Case> cases = {
        {"tasks ending at once: the seventh creation is refused", [](EngineWorld&, int) {}, 6, true,
         6},
        {"0.74 s apart still counts as rapid", [](EngineWorld& w, int) { w.queue.advance(0.74); },
         6, true, 6},
        {"detected speech resets the count",
         [](EngineWorld& w, int ending) {
             // Speech is detected before endings 3, 7 and 11, so no run of rapid endings reaches
             // six.
             if (ending % 4 == 3)
                 w.task(ending)->detectSpeech();
         },
         12, false, 13},
        {"a pause of 0.75 s resets the count",
         [](EngineWorld& w, int ending) {
             // Pauses before endings 4 and 9 split the twelve endings into runs of four, five and
             // three, each under the limit.
             if (ending % 5 == 4)
                 w.queue.advance(0.75);
         },
         12, false, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld w;
        w.makeEngine();
        w.engine->startRecording();
        for (int i = 0; i < c.endings; ++i) {
            c.before(w, i);
            // The codes cycle, so the guard is shown to count endings whichever benign code ended
            // the task.
            const int codes[] = {1101, 1107, 1110};
            w.task(i)->finish(false, benign(codes[i % 3]));
            w.queue.runPending();
        }
        EXPECT_EQ(w.enUS->tasks.size(), c.tasksCreated);
        if (c.fails) {
            EXPECT_EQ(w.takeEvents(), QStringList{"error: Speech recognition is repeatedly "
                                                  "failing. Check microphone access and try "
                                                  "again."});
            EXPECT_EQ(w.engine->phase(), Phase::idle);
        } else {
            EXPECT_TRUE(w.events.isEmpty());
            EXPECT_EQ(w.engine->phase(), Phase::capturing);
        }
        w.engine->cancelRecording();
    }
}

TEST_F(LiveRecognition, TaskEndingsBenignOrFatal) {
    struct Case {
        RecognitionError error;
        bool benign;
    };
    // A benign ending needs both the expected domain and a listed code: code 1110 in another
    // domain is fatal. The engine's own recognizer domain is benign only with code 1110.
    const std::vector<Case> cases = {
        {benign(1101), true},
        {benign(1107), true},
        {benign(1110), true},
        {{"kAFAssistantErrorDomain", 1700, "Recognition failed"}, false},
        {{"kLSRErrorDomain", 1110, "Wrong domain"}, false},
        {{"QuorvaneRecognizer", 1110, "No speech detected."}, true},
        {{"QuorvaneRecognizer", 2, "The decoder failed."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.localizedDescription.toStdString() + " " +
                     std::to_string(c.error.code));
        EngineWorld w;
        w.makeEngine();
        w.engine->startRecording();
        w.task(0)->hypothesize("kept");
        w.task(0)->finish(false, c.error);
        w.queue.runPending();
        if (c.benign) {
            // The hypothesis is committed and the chain goes on with a new task.
            EXPECT_EQ(w.enUS->tasks.size(), 2u);
            EXPECT_EQ(w.engine->phase(), Phase::capturing);
            // The same text is reported three times: the hypothesis's own report plus two more as
            // the ending is handled and the chain moves on.
            EXPECT_EQ(w.takeEvents(),
                      (QStringList{"partial: kept", "partial: kept", "partial: kept"}));
        } else {
            EXPECT_EQ(w.enUS->tasks.size(), 1u);
            EXPECT_EQ(w.engine->phase(), Phase::idle);
            EXPECT_EQ(w.takeEvents(),
                      (QStringList{"partial: kept",
                                   "error: Speech recognition: " + c.error.localizedDescription}));
            // A fatal ending cancels the task and starts no other.
            EXPECT_TRUE(w.task(0)->cancelled);
        }
    }
}

TEST_F(LiveRecognition, SilentRecognizerDeliversLastHypothesis1Point5SecondsAfterStop) {
    startLive();
    task(0)->hypothesize("committed words");
    task(0)->finishRecognition("committed words");
    task(0)->finish(true);
    queue.runPending();
    task(1)->hypothesize("still speaking");
    queue.runPending();
    takeEvents();
    // Stopping removes the tap, stops the audio engine and ends the request at once, even though
    // text may still arrive.
    engine->stopRecording();
    EXPECT_FALSE(audio.last()->isRunning());
    EXPECT_FALSE(audio.last()->hasTap());
    EXPECT_TRUE(task(1)->request->isEnded());
    // At 1.4 s the engine is still finishing; at 1.5 s the timeout joins the committed text with
    // the last hypothesis and cancels the task.
    queue.advance(1.4);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(phase(), Phase::finishing);
    queue.advance(0.1);
    EXPECT_EQ(takeEvents(), QStringList{"final: committed words still speaking"});
    EXPECT_TRUE(task(1)->cancelled);
    // The recognizer's late answer finds the recording delivered.
    task(1)->finishRecognition("still speaking.");
    task(1)->finish(true);
    queue.advance(5);
    EXPECT_TRUE(events.isEmpty());
    // Still two tasks: nothing new was started after the stop.
    EXPECT_EQ(enUS->tasks.size(), 2u);
}

TEST_F(LiveRecognition, FinishWithoutFinalRecognitionAfterStopDeliversAtOnce) {
    startLive();
    task(0)->hypothesize("almost");
    engine->stopRecording();
    // An error ending after the stop, with no final recognition, delivers the text right away
    // instead of waiting for the 1.5 s timeout.
    task(0)->finish(false, RecognitionError{"kLSRErrorDomain", 1, "cancelled"});
    queue.runPending();
    EXPECT_EQ(takeEvents(), (QStringList{"partial: almost", "final: almost"}));
    queue.advance(2);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(LiveRecognition, CommitTrimsOnlyHorizontalWhiteSpace) {
    struct Case {
        QString fragment;
        QString committed; // what the next progress report starts with
    };
    // Only horizontal white space is trimmed from the ends of a committed fragment: spaces, tabs,
    // no-break and em spaces. Newlines are kept, so "\nline two \n " loses only its last space and
    // becomes "\nline two \n".
    const std::vector<Case> cases = {
        {"  hello\t", "hello"},
        {"line one\n", "line one\n"},
        {"\nline two \n ", "\nline two \n"},
        {QString::fromUtf8("\u00A0spaced\u2003"), "spaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment.toStdString());
        EngineWorld w;
        w.makeEngine();
        w.engine->startRecording();
        w.task(0)->finishRecognition(c.fragment);
        w.task(0)->finish(true);
        w.queue.runPending();
        w.takeEvents();
        w.task(1)->hypothesize("next");
        w.queue.runPending();
        // The committed text and the next hypothesis are joined with one space.
        EXPECT_EQ(w.takeEvents(), QStringList{"partial: " + c.committed + " next"});
        w.engine->stopRecording();
        w.task(1)->finishRecognition("next");
        w.queue.runPending();
        EXPECT_EQ(w.takeEvents(), QStringList{"final: " + c.committed + " next"});
    }
}

TEST_F(LiveRecognition, EmptyFinalTranscriptionCommitsNothing) {
    startLive();
    task(0)->finishRecognition("first");
    task(0)->finish(true);
    queue.runPending();
    task(1)->hypothesize("pending");
    // A blank final result commits nothing: the expected events end with a report of only the
    // committed text.
    task(1)->finishRecognition(" \t ");
    queue.runPending();
    // The blank result leaves both the committed text and the hypothesis alone.
    EXPECT_EQ(takeEvents(), (QStringList{"partial: first", "partial: first",
                                         "partial: first pending", "partial: first"}));
    engine->stopRecording();
    queue.advance(1.5);
    // The pending hypothesis survived the blank result, so the 1.5 s timeout delivers it with the
    // committed text.
    EXPECT_EQ(takeEvents(), QStringList{"final: first pending"});
}

TEST_F(LiveRecognition, DeviceChangeRestartsAfterHalfASecondKeepingCommittedText) {
    startLive();
    task(0)->finishRecognition("alpha");
    task(0)->finish(true);
    queue.runPending();
    task(1)->hypothesize("lost words");
    queue.runPending();
    takeEvents();
    // The first audio engine and the count made so far are kept to check that it is released and
    // replaced.
    const auto first = audio.last();
    const int made = audio.made();
    ASSERT_TRUE(first->fireConfigurationChange());
    queue.runPending();
    EXPECT_TRUE(task(1)->cancelled);
    EXPECT_TRUE(first->isReleased());
    // One new audio engine is made right away with a configuration handler, but it is not started
    // until the pause ends.
    EXPECT_EQ(audio.made(), made + 1);
    const auto second = audio.last();
    EXPECT_TRUE(second->hasConfigurationHandler());
    EXPECT_FALSE(second->isRunning());
    // The restart waits 0.5 s: at 0.49 s there are still two tasks, and at 0.5 s a third one
    // starts with the new engine running.
    queue.advance(0.49);
    EXPECT_EQ(enUS->tasks.size(), 2u);
    queue.advance(0.01);
    ASSERT_EQ(enUS->tasks.size(), 3u);
    EXPECT_TRUE(second->isRunning());
    ASSERT_TRUE(second->deliver(std::vector<float>(256, 0.f)));
    EXPECT_EQ(task(2)->request->frames(), 256);
    task(2)->hypothesize("gamma");
    queue.runPending();
    // The cancelled task's hypothesis is gone; only the committed alpha and the new text remain.
    EXPECT_EQ(takeEvents(), QStringList{"partial: alpha gamma"});
    engine->stopRecording();
    task(2)->finishRecognition("gamma");
    queue.runPending();
    EXPECT_EQ(takeEvents(), QStringList{"final: alpha gamma"});
    // The old engine's notifications are no longer heard.
    EXPECT_FALSE(first->fireConfigurationChange());
}

TEST_F(LiveRecognition, DeviceChangeWhileIdleOrFinishingIsIgnored) {
    startLive();
    engine->stopRecording();
    // Stopping removes the configuration handler, and no new audio engine is made while the stop
    // timeout runs.
    EXPECT_FALSE(audio.last()->hasConfigurationHandler());
    const int made = audio.made();
    queue.advance(2);
    // Nothing was said, so the timeout delivers an empty final text.
    EXPECT_EQ(takeEvents(), QStringList{"final: "});
    EXPECT_EQ(audio.made(), made);
}

TEST_F(LiveRecognition, StopDuringTheRestartPauseDeliversCommittedText) {
    startLive();
    task(0)->finishRecognition("before the change");
    task(0)->finish(true);
    queue.runPending();
    takeEvents();
    ASSERT_TRUE(audio.last()->fireConfigurationChange());
    queue.runPending();
    // The stop comes during the 0.5 s pause, before any replacement task exists.
    engine->stopRecording();
    queue.advance(2);
    EXPECT_EQ(takeEvents(), QStringList{"final: before the change"});
    EXPECT_EQ(enUS->tasks.size(), 2u); // no task after the stop
}

TEST_F(LiveRecognition, OnDeviceRequirementFollowsTheRecognizer) {
    struct Case {
        const char* modelID;
        bool requiresOnDevice;
    };
    // The selected model decides requiresOnDeviceRecognition; partial results and punctuation are
    // requested either way.
    for (const Case& c : {Case{"apple-en-US-ondevice", true}, Case{"apple-en-US-server", false}}) {
        SCOPED_TRACE(c.modelID);
        EngineWorld w;
        ModelPreferences::setSelectedModel(w.defaults, EngineWorld::model(c.modelID));
        w.makeEngine();
        w.engine->startRecording();
        ASSERT_EQ(w.enUS->tasks.size(), 1u);
        const auto& options = w.task(0)->request->options;
        EXPECT_EQ(options.requiresOnDeviceRecognition, c.requiresOnDevice);
        EXPECT_TRUE(options.shouldReportPartialResults);
        EXPECT_TRUE(options.addsPunctuation);
        w.engine->cancelRecording();
    }
}

TEST_F(LiveRecognition, OnDeviceModelWhenOnDeviceSupportGoes) {
    // At the start an on-device model needs on-device support...
    enUS->onDevice = false;
    makeEngine();
    engine->startRecording();
    // Without on-device support the start fails, names the recognizer in the error, and creates no
    // task.
    EXPECT_EQ(takeEvents(), QStringList{"error: Speech recognizer unavailable for Built-in Speech "
                                        "English (US) - On-Device"});
    // ...but once recording, a later task falls back to the server instead of failing.
    enUS->onDevice = true;
    engine->startRecording();
    ASSERT_EQ(enUS->tasks.size(), 1u);
    enUS->onDevice = false;
    // The task ends normally after support has gone; its replacement asks for server recognition
    // instead of ending the recording.
    task(0)->finish(true);
    queue.runPending();
    ASSERT_EQ(enUS->tasks.size(), 2u);
    EXPECT_FALSE(task(1)->request->options.requiresOnDeviceRecognition);
    EXPECT_EQ(phase(), Phase::capturing);
}

TEST_F(LiveRecognition, EventsFromTheRecognizersOwnThreadAndContinuousAudio) {
    // streamWhileRunning makes the fake audio engine keep delivering buffers from its own thread
    // while it runs.
    audio.streamWhileRunning = true;
    startLive();
    for (int i = 0; i < 3; ++i) {
        auto t = task(i);
        // Each task's events are raised from another thread; the test expects them to take effect
        // once runPending drains the main queue.
        std::thread([t, i] {
            t->detectSpeech();
            t->hypothesize(QStringLiteral("word%1").arg(i));
            t->finishRecognition(QStringLiteral("word%1").arg(i));
            t->finish(true);
        }).join();
        queue.runPending();
        ASSERT_EQ(enUS->tasks.size(), size_t(i + 2));
    }
    const auto first = audio.last();
    ASSERT_TRUE(first->fireConfigurationChange());
    queue.advance(0.5);
    // Three tasks from the chain, a fourth cancelled by the device change and a fifth started
    // after the 0.5 s pause: five in all.
    ASSERT_EQ(enUS->tasks.size(), 5u);
    // The restarted engine's audio thread feeds the new task's request.
    const auto second = audio.last();
    ASSERT_NE(second, first);
    // Polls with a 10 s deadline, because the new audio thread's first buffer arrives at no fixed
    // time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (task(4)->request->frames() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(second->streamedBuffers(), 0);
    EXPECT_GT(task(4)->request->frames(), 0);
    engine->stopRecording();
    queue.advance(1.5);
    // The three committed words form the final text; the task interrupted by the change added
    // nothing.
    EXPECT_EQ(events.last(), "final: word0 word1 word2");
}
