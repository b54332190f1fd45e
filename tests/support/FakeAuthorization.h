/*
 * Holds microphone and speech permissions the test sets directly, and queues each access request
 * until the test answers it. A request only records its callback under mutex_. answerMicrophone or
 * answerSpeech pops the oldest request, updates the matching status first, then runs the callback
 * on a separate thread and joins it. So the code under test is called from a non-test thread, and
 * the test continues only once the callback has returned.
 */
#pragma once

#include "platform/Authorization.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace quorvane::test {

// Permissions the test sets. Requests wait until the test answers them; answers arrive
// on another thread, as the system's would.
class FakeAuthorization final : public Authorization {
public:
    AuthorizationStatus microphoneStatus() const override { return microphone.load(); }
    void requestMicrophoneAccess(std::function<void(bool)> answer) override {
        std::lock_guard guard(mutex_);
        ++microphoneRequests_;
        // Requests are kept in arrival order; several pending ones are answered one per answer
        // call, oldest first.
        pendingMicrophone_.push_back(std::move(answer));
    }
    AuthorizationStatus speechRecognitionStatus() const override { return speech.load(); }
    void requestSpeechRecognitionAuthorization(
        std::function<void(AuthorizationStatus)> answer) override {
        std::lock_guard guard(mutex_);
        ++speechRequests_;
        pendingSpeech_.push_back(std::move(answer));
    }

    // Answers the oldest microphone request (and updates the status as the system would);
    // false when none is pending.
    bool answerMicrophone(bool granted) {
        std::function<void(bool)> answer;
        {
            std::lock_guard guard(mutex_);
            if (pendingMicrophone_.empty())
                return false;
            // The callback is taken out under the lock and run outside it, so a callback that
            // makes a new request can take mutex_ without deadlock.
            answer = std::move(pendingMicrophone_.front());
            pendingMicrophone_.pop_front();
        }
        // The status changes before the callback runs, so a callback that reads microphoneStatus()
        // sees the answer it was given.
        microphone = granted ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
        std::thread([&] { answer(granted); }).join();
        return true;
    }
    bool answerSpeech(AuthorizationStatus status) {
        std::function<void(AuthorizationStatus)> answer;
        {
            std::lock_guard guard(mutex_);
            if (pendingSpeech_.empty())
                return false;
            answer = std::move(pendingSpeech_.front());
            pendingSpeech_.pop_front();
        }
        // Any status may be given, not only authorized or denied, and speechRecognitionStatus()
        // reports it before the callback runs.
        speech = status;
        std::thread([&] { answer(status); }).join();
        return true;
    }
    int microphoneRequests() const {
        std::lock_guard guard(mutex_);
        return microphoneRequests_;
    }
    int speechRequests() const {
        std::lock_guard guard(mutex_);
        return speechRequests_;
    }

    // Both start authorized; they are atomic because the answer callbacks run on their own threads
    // and may read them there.
    std::atomic<AuthorizationStatus> microphone{AuthorizationStatus::authorized};
    std::atomic<AuthorizationStatus> speech{AuthorizationStatus::authorized};

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void(bool)>> pendingMicrophone_;
    std::deque<std::function<void(AuthorizationStatus)>> pendingSpeech_;
    int microphoneRequests_ = 0;
    int speechRequests_ = 0;
};

} // namespace quorvane::test
