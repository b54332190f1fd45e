#pragma once

#include "engine/LocalTranscription.h"

#include <QFile>
#include <QFileInfo>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace quorvane::test {

// A local transcription that answers what the test scripted. Like the real one it
// deletes the recording it was given. While held, calls block until release().
class ScriptedLocalTranscription final : public LocalTranscription {
public:
    struct Call {
        QString path;
        QString modelID;
        bool fileExisted = false;
    };

    LocalTranscriptionResult transcribeRecording(const QString& recordingPath,
                                                 const STTModel& model,
                                                 const ProcessCancellation* cancel) override {
        std::unique_lock guard(mutex_);
        calls_.push_back({recordingPath, model.id(), QFileInfo::exists(recordingPath)});
        ++running_;
        changed_.notify_all();
        const LocalTranscriptionResult result = waitWhileHeld(guard, cancel, transcript);
        guard.unlock();
        QFile::remove(recordingPath);
        finish();
        return result;
    }
    LocalTranscriptionResult runSelfTest(const STTModel& model,
                                         const ProcessCancellation* cancel) override {
        std::unique_lock guard(mutex_);
        selfTests_.push_back(model.id());
        ++running_;
        changed_.notify_all();
        const LocalTranscriptionResult result = waitWhileHeld(guard, cancel, selfTest);
        guard.unlock();
        finish();
        return result;
    }

    void hold() {
        std::lock_guard guard(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard guard(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Waits (real time) until `count` calls have started; false on timeout.
    bool waitForCalls(size_t count, double seconds = 10) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, std::chrono::milliseconds(long(seconds * 1000)),
                                 [&] { return calls_.size() + selfTests_.size() >= count; });
    }
    // Waits (real time) until no call is running; false on timeout.
    bool waitIdle(double seconds = 10) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, std::chrono::milliseconds(long(seconds * 1000)),
                                 [&] { return running_ == 0; });
    }
    // Calls that ended because they were cancelled while held.
    int cancelledCalls() const {
        std::lock_guard guard(mutex_);
        return cancelled_;
    }
    std::vector<Call> calls() const {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    std::vector<QString> selfTests() const {
        std::lock_guard guard(mutex_);
        return selfTests_;
    }

    // The answers of later calls (also of calls being held).
    void setTranscript(LocalTranscriptionResult result) {
        std::lock_guard guard(mutex_);
        transcript = std::move(result);
    }
    void setSelfTest(LocalTranscriptionResult result) {
        std::lock_guard guard(mutex_);
        selfTest = std::move(result);
    }

private:
    LocalTranscriptionResult transcript{QStringLiteral("hello world"), std::nullopt};
    LocalTranscriptionResult selfTest{QStringLiteral("passed"), std::nullopt};

    // Waits while held; a cancelled call ends at once, as a runtime that was ended would.
    LocalTranscriptionResult waitWhileHeld(std::unique_lock<std::mutex>& guard,
                                           const ProcessCancellation* cancel,
                                           const LocalTranscriptionResult& answer) {
        while (held_) {
            if (cancel && cancel->isCancelled()) {
                ++cancelled_;
                return {std::nullopt, QStringLiteral("Transcription was cancelled.")};
            }
            changed_.wait_for(guard, std::chrono::milliseconds(5));
        }
        return answer;
    }

    void finish() {
        std::lock_guard guard(mutex_);
        --running_;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    std::vector<QString> selfTests_;
    int running_ = 0;
    int cancelled_ = 0;
    bool held_ = false;
};

} // namespace quorvane::test
