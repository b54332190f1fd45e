/*
 * Collects the callbacks a recognition task makes into a mutex-guarded list, each stamped with the
 * thread that made it. A test on another thread can then block on the condition variable until a
 * finish event, or any predicate over the list, holds. Afterwards it reads the events, or the
 * texts of one kind, as copies.
 */
#pragma once

#include "platform/SpeechRecognizer.h"

#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::test {

struct RecognitionEvent {
    // text is filled only for hypothesis and recognition events, and successfully only for
    // finished ones.
    enum Kind { speech, hypothesis, recognition, finished } kind;
    QString text;
    bool successfully = false;
    std::thread::id thread;
};

// Records what a recognition task reports, in order, and on which thread.
class RecordingTaskDelegate : public RecognitionTaskDelegate {
public:
    void speechRecognitionDidDetectSpeech(RecognitionTask*) override {
        add({RecognitionEvent::speech});
    }
    void didHypothesizeTranscription(RecognitionTask*, const QString& t) override {
        add({RecognitionEvent::hypothesis, t});
    }
    void didFinishRecognition(RecognitionTask*, const QString& t) override {
        add({RecognitionEvent::recognition, t});
    }
    void didFinishSuccessfully(RecognitionTask*, bool ok) override {
        add({RecognitionEvent::finished, {}, ok});
    }

    bool waitForFinish(std::chrono::seconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        // Returns at once when a finished event is already recorded; otherwise rechecks on each
        // notify and gives false if none has arrived by the deadline.
        return changed_.wait_until(lock, std::chrono::system_clock::now() + timeout,
                                   [this] { return finishedLocked(); });
    }
    template <typename Pred> bool waitFor(Pred pred, std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        // pred runs with the mutex held and gets the list directly. It must not call events() or
        // texts(), which would lock the same non-recursive mutex.
        return changed_.wait_until(lock, std::chrono::system_clock::now() + timeout,
                                   [&] { return pred(events_); });
    }
    std::vector<RecognitionEvent> events() const {
        std::lock_guard guard(mutex_);
        return events_;
    }
    // Filters a copy in arrival order; for example, two hypotheses "hel" then "hello" give ["hel",
    // "hello"].
    QStringList texts(RecognitionEvent::Kind kind) const {
        QStringList out;
        for (const RecognitionEvent& e : events())
            if (e.kind == kind)
                out << e.text;
        return out;
    }

private:
    void add(RecognitionEvent e) {
        // The stamp is the caller's thread, so tests can tell which thread the task reported on.
        // Waiters are notified after the lock is released.
        e.thread = std::this_thread::get_id();
        {
            std::lock_guard guard(mutex_);
            events_.push_back(std::move(e));
        }
        changed_.notify_all();
    }
    bool finishedLocked() const {
        for (const RecognitionEvent& e : events_)
            if (e.kind == RecognitionEvent::finished)
                return true;
        return false;
    }
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecognitionEvent> events_;
};

} // namespace quorvane::test
