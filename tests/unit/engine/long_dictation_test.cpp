// Eight hours of live dictation on virtual time: the recognition task rolls over every
// 50 s, 576 times, and what the engine holds must not grow with them.
#include "EngineFixture.h"

#include <cstdio>

using namespace quorvane;
using namespace quorvane::test;
using Phase = TranscriptionEngine::Phase;

namespace {

// What the engine holds of the recognizer and the main queue at one moment, read through
// the doubles: timers and posts waiting, tasks and requests still referenced by anything
// but the recognizer double's own list.
struct Holdings {
    int scheduled = 0;
    int tasksHeld = 0;
    int requestsHeld = 0;
    int audioEngines = 0;
    bool operator==(const Holdings&) const = default;
};

Holdings holdings(EngineWorld& w) {
    Holdings h;
    h.scheduled = w.queue.scheduledCount();
    // The recognizer double's list only changes on this thread.
    for (const auto& task : w.enUS->tasks) {
        h.tasksHeld += task.use_count() > 1 ? 1 : 0;
        // The task double holds its request once; any other holder is the session's.
        h.requestsHeld += task->request.use_count() > 1 ? 1 : 0;
    }
    h.audioEngines = w.audio.made();
    return h;
}

std::string describe(const Holdings& h) {
    return "scheduled " + std::to_string(h.scheduled) + ", tasks held " +
           std::to_string(h.tasksHeld) + ", requests held " + std::to_string(h.requestsHeld) +
           ", audio engines " + std::to_string(h.audioEngines);
}

} // namespace

TEST(LongDictation, EightHoursRollOver576TimesWithFlatHoldingsAndEveryCommittedWord) {
    constexpr int kRollovers = 8 * 3600 / 50;
    static_assert(kRollovers == 576);
    EngineWorld w;
    w.makeEngine();
    long long partials = 0;
    w.engine->onPartialResult = [&](const QString&) { ++partials; };
    w.engine->startRecording();
    ASSERT_EQ(w.phase(), Phase::capturing);
    ASSERT_EQ(w.enUS->tasks.size(), 1u);

    QStringList committed; // what each task committed, in order
    std::optional<Holdings> first;
    Holdings largest;
    for (int i = 0; i <= kRollovers; ++i) {
        SCOPED_TRACE("task " + std::to_string(i));
        ASSERT_EQ(w.enUS->tasks.size(), static_cast<size_t>(i + 1));
        auto task = w.task(static_cast<size_t>(i));
        // Audio reaches the current task only.
        ASSERT_TRUE(w.audio.last()->deliver(std::vector<float>(1024, 0.1f)));
        ASSERT_EQ(task->request->frames(), 1024);
        if (i > 0)
            ASSERT_EQ(w.task(static_cast<size_t>(i - 1))->request->frames(), 1024);
        task->detectSpeech();
        task->hypothesize(QStringLiteral("part %1 so").arg(i));
        w.queue.advance(20);
        task->hypothesize(QStringLiteral("part %1 so far").arg(i));
        if (i == kRollovers)
            break;
        w.queue.advance(29);
        if (i % 2) {
            // Some tasks commit their own final words before the rollover.
            task->finishRecognition(QStringLiteral("  part %1 said.\t").arg(i));
            committed << QStringLiteral("part %1 said.").arg(i);
        } else {
            committed << QStringLiteral("part %1 so far").arg(i);
        }
        w.queue.advance(1); // the 50 s rollover
        ASSERT_TRUE(task->cancelled);
        // Late events of the replaced task change nothing.
        task->hypothesize(QStringLiteral("stale"));
        task->finish(false, RecognitionError{QStringLiteral("test"), 1, QStringLiteral("late")});
        w.queue.runPending();
        ASSERT_EQ(w.phase(), Phase::capturing);

        task.reset(); // our own hold on the replaced task
        const Holdings now = holdings(w);
        // The session holds the running task, its request and the rollover timer.
        ASSERT_EQ(now.tasksHeld, 1) << describe(now);
        ASSERT_EQ(now.requestsHeld, 1) << describe(now);
        ASSERT_EQ(now.scheduled, 1) << describe(now);
        if (!first)
            first = now;
        ASSERT_EQ(now, *first) << "after rollover " << i + 1 << ": " << describe(now)
                               << "; after the first: " << describe(*first);
        largest = now;
    }
    EXPECT_DOUBLE_EQ(w.queue.now(), kRollovers * 50.0 + 20);

    w.engine->stopRecording();
    w.enUS->lastTask()->finishRecognition(QStringLiteral("the end."));
    committed << QStringLiteral("the end.");
    w.queue.runPending();
    ASSERT_EQ(w.phase(), Phase::idle);
    const QString expected = committed.join(QLatin1Char(' '));
    const QStringList events = w.takeEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front(), "final: " + expected);
    // Once the recording is over the engine holds no task, request or timer.
    w.queue.runPending();
    const Holdings after = holdings(w);
    EXPECT_EQ(after.tasksHeld, 0) << describe(after);
    EXPECT_EQ(after.requestsHeld, 0) << describe(after);
    EXPECT_EQ(after.scheduled, 0) << describe(after);
    std::printf("8 hours: %d rollovers, %zu tasks, %lld partial reports, final text %lld "
                "characters; held at every rollover: %s; after the stop: %s\n",
                kRollovers, w.enUS->tasks.size(), partials, static_cast<long long>(expected.size()),
                describe(largest).c_str(), describe(after).c_str());
}
