/*
 * Checks the main-thread queue. QtMainQueue runs work posted from any thread on the thread that
 * created it, in posting order, and fires one-shot and repeating timers until they are cancelled.
 * FakeMainQueue runs the same kinds of work in virtual time, moved on only by advance. EndsOn lets
 * a test see where a captured value is finally destroyed, and QtMainQueue results are awaited with
 * test::waitUntil.
 */
#include "FakeMainQueue.h"
#include "WaitUntil.h"
#include "platform/linux/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace quorvane;

namespace {

// Records the thread its last copy ends on.
struct EndsOn {
    // Shared by every copy; a moved-from EndsOn holds a null pointer, whose use_count is 0, so it
    // records nothing.
    std::shared_ptr<std::thread::id> where = std::make_shared<std::thread::id>();
    EndsOn() = default;
    EndsOn(const EndsOn&) = default;
    EndsOn(EndsOn&&) = default;
    ~EndsOn() {
        if (where.use_count() == 2) // the test's copy and this, the last captured one
            *where = std::this_thread::get_id();
    }
};

} // namespace

TEST(QtMainQueue, RunsPostedWorkOnTheMainThreadInOrder) {
    QtMainQueue queue;
    std::vector<int> order;
    // Starts true so that the check below also fails if the worker never wrote it.
    std::atomic<bool> offMainSeen{true};
    std::thread worker([&] {
        offMainSeen = queue.isMainThread();
        queue.post([&] { order.push_back(1); });
    });
    // Joining before the second post makes the worker's item the first posted, hence the order 1,
    // 2.
    worker.join();
    queue.post([&] {
        EXPECT_TRUE(queue.isMainThread());
        order.push_back(2);
    });
    EXPECT_FALSE(offMainSeen);
    EXPECT_TRUE(queue.isMainThread());
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Work posted from another thread runs on the main thread and ends there, captures and all.
TEST(QtMainQueue, PostedWorkAndItsCapturesEndOnTheMainThread) {
    QtMainQueue queue;
    std::vector<std::shared_ptr<std::thread::id>> ends;
    std::atomic<int> ran{0};
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) {
            EndsOn capture;
            // Kept before the move, which leaves capture.where empty.
            ends.push_back(capture.where);
            queue.post([&ran, capture = std::move(capture)] { ++ran; });
        }
    });
    ASSERT_TRUE(test::waitUntil([&] { return ran == 2000; }));
    worker.join();
    QCoreApplication::processEvents();
    for (const auto& end : ends)
        EXPECT_EQ(*end, std::this_thread::get_id());
}

TEST(QtMainQueue, DelayedAndRepeatingWorkStopsWhenCancelled) {
    QtMainQueue queue;
    int once = 0, cancelledOnce = 0, repeats = 0;
    TimerHandle single = queue.after(0.01, [&] { ++once; });
    TimerHandle dropped = queue.after(0.01, [&] { ++cancelledOnce; });
    dropped.cancel();
    TimerHandle repeating;
    repeating = queue.every(0.005, [&] {
        // The callback cancels its own handle on the third run, reading repeating by reference
        // once every has returned and the handle has been assigned.
        if (++repeats == 3)
            repeating.cancel();
    });
    // A timer scheduled from another thread still fires on the main thread.
    std::atomic<int> fromWorker{0};
    std::thread([&] {
        queue.after(0.01, [&] { fromWorker = queue.isMainThread() ? 1 : -1; });
    }).join();
    // Due after every other timer: once it has fired, so would have anything not cancelled.
    bool marker = false;
    TimerHandle last = queue.after(0.05, [&] { marker = true; });
    ASSERT_TRUE(test::waitUntil([&] { return once == 1 && repeats >= 3 && fromWorker != 0; }));
    ASSERT_TRUE(test::waitUntil([&] { return marker; }));
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(single.isActive());
    EXPECT_EQ(cancelledOnce, 0);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(fromWorker, 1);
}

// Traced: posted work runs first, at time 0, then 0.5, the tick at 1.0, 1.5 and the tick at 2.0.
// The cancelled timer at 0.7 never runs, and advance(2.0) includes work due exactly at 2.0.
TEST(FakeMainQueue, RunsTimersInVirtualTimeOrder) {
    test::FakeMainQueue queue;
    std::vector<std::string> log;
    queue.after(1.5, [&] { log.push_back("1.5"); });
    queue.after(0.5, [&] { log.push_back("0.5"); });
    TimerHandle tick = queue.every(1.0, [&] { log.push_back("tick"); });
    TimerHandle gone = queue.after(0.7, [&] { log.push_back("gone"); });
    queue.post([&] { log.push_back("now"); });
    gone.cancel();
    queue.advance(2.0);
    EXPECT_EQ(log, (std::vector<std::string>{"now", "0.5", "tick", "1.5", "tick"}));
    EXPECT_DOUBLE_EQ(queue.now(), 2.0);
    // The repeating timer stays scheduled after advance until its handle is cancelled.
    EXPECT_EQ(queue.activeRepeatingCount(), 1);
    tick.cancel();
    EXPECT_EQ(queue.activeRepeatingCount(), 0);
    EXPECT_EQ(queue.scheduledCount(), 0);
}
