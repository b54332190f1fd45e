/*
 * Test doubles for the speech stack: the factory hands out recognizers registered per locale, each
 * recognizer makes counting requests and records every task it starts, and the test plays the
 * recognizer's thread by calling a task's delegate methods by hand. Requests, the recognizer's
 * task list and the factory map are guarded by mutexes so audio appends and lookups can come from
 * other threads, while a task's progress values are atomics. A task's request is null when the
 * request passed to startTask was not a FakeRecognitionRequest.
 */
#pragma once

#include "platform/SpeechRecognizer.h"

#include <QMap>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <vector>

namespace quorvane::test {

// A request that counts what it was fed.
class FakeRecognitionRequest : public RecognitionRequest {
public:
    explicit FakeRecognitionRequest(RecognitionRequestOptions o)
        : options(o) {}
    void append(const AudioBuffer& buffer) override {
        std::lock_guard guard(mutex);
        // Audio appended after endAudio is ignored, so frames() counts only what arrived before
        // the end.
        if (!ended)
            framesAppended += buffer.frameCount();
    }
    void endAudio() override {
        std::lock_guard guard(mutex);
        ended = true;
    }
    long long frames() const {
        std::lock_guard guard(mutex);
        return framesAppended;
    }
    bool isEnded() const {
        std::lock_guard guard(mutex);
        return ended;
    }

    const RecognitionRequestOptions options;

private:
    mutable std::mutex mutex;
    long long framesAppended = 0;
    bool ended = false;
};

// A task the test drives by hand through its delegate.
class FakeRecognitionTask : public RecognitionTask {
public:
    FakeRecognitionTask(std::shared_ptr<FakeRecognitionRequest> r,
                        std::weak_ptr<RecognitionTaskDelegate> d)
        : request(std::move(r))
        , delegate(std::move(d)) {}
    void cancel() override { cancelled = true; }
    std::optional<RecognitionError> error() const override { return failure; }
    double decodedSeconds() const override {
        // Counts each query so a test can check that the caller polls progress; the counter is
        // mutable because this method is const.
        ++progressChecks;
        return decoded.load();
    }

    // Delegate calls, as the recognizer thread would make them.
    void detectSpeech() {
        // Each delegate call is skipped silently once the delegate has been destroyed, since only
        // a weak pointer is held.
        if (auto d = delegate.lock())
            d->speechRecognitionDidDetectSpeech(this);
    }
    void hypothesize(const QString& text) {
        if (auto d = delegate.lock())
            d->didHypothesizeTranscription(this, text);
    }
    void finishRecognition(const QString& text) {
        if (auto d = delegate.lock())
            d->didFinishRecognition(this, text);
    }
    void finish(bool successfully, std::optional<RecognitionError> why = std::nullopt) {
        // The error is stored before the delegate is told, so a delegate reading error() inside
        // didFinishSuccessfully already sees it.
        failure = std::move(why);
        if (auto d = delegate.lock())
            d->didFinishSuccessfully(this, successfully);
    }

    std::shared_ptr<FakeRecognitionRequest> request;
    std::weak_ptr<RecognitionTaskDelegate> delegate;
    bool cancelled = false;
    std::optional<RecognitionError> failure;
    std::atomic<double> decoded{0};             // what decodedSeconds() answers
    mutable std::atomic<int> progressChecks{0}; // how often decodedSeconds() was asked
};

// A recognizer whose answers the test sets; it keeps every task it started.
class FakeSpeechRecognizer : public SpeechRecognizer {
public:
    bool supportsOnDeviceRecognition() const override { return onDevice; }
    bool isAvailable() const override { return available; }
    std::shared_ptr<RecognitionRequest> makeRequest(const RecognitionRequestOptions& o) override {
        return std::make_shared<FakeRecognitionRequest>(o);
    }
    std::shared_ptr<RecognitionTask>
    startTask(std::shared_ptr<RecognitionRequest> request,
              std::weak_ptr<RecognitionTaskDelegate> delegate) override {
        // dynamic_pointer_cast leaves the task's request null when the caller passes a request
        // this recognizer did not make.
        auto task = std::make_shared<FakeRecognitionTask>(
            std::dynamic_pointer_cast<FakeRecognitionRequest>(request), std::move(delegate));
        // lastTask reads the list under this same lock.
        std::lock_guard guard(mutex_);
        tasks.push_back(task);
        return task;
    }
    std::shared_ptr<FakeRecognitionTask> lastTask() const {
        std::lock_guard guard(mutex_);
        // Null before any task was started.
        return tasks.empty() ? nullptr : tasks.back();
    }

    bool onDevice = true;
    bool available = true;
    std::vector<std::shared_ptr<FakeRecognitionTask>> tasks;

private:
    mutable std::mutex mutex_;
};

// Gives out the recognizers registered per locale; none for other locales.
class FakeSpeechRecognizerFactory : public SpeechRecognizerFactory {
public:
    std::shared_ptr<SpeechRecognizer> recognizerForLocale(const QString& locale) override {
        std::lock_guard guard(mutex_);
        // Counts every lookup, including those for unregistered locales, which get the map's
        // default value: a null pointer.
        ++created;
        return recognizers.value(locale);
    }
    // Registers (and returns) a recognizer for locale.
    std::shared_ptr<FakeSpeechRecognizer> add(const QString& locale, bool onDevice = true,
                                              bool available = true) {
        auto r = std::make_shared<FakeSpeechRecognizer>();
        r->onDevice = onDevice;
        r->available = available;
        std::lock_guard guard(mutex_);
        // Registering a locale again replaces its recognizer.
        recognizers.insert(locale, r);
        return r;
    }

    QMap<QString, std::shared_ptr<SpeechRecognizer>> recognizers;
    int created = 0;

private:
    std::mutex mutex_;
};

} // namespace quorvane::test
