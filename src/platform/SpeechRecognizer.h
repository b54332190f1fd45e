#pragma once

#include "platform/AudioEngine.h"

#include <QString>
#include <memory>
#include <optional>

namespace quorvane {

// Why a recognition task ended unsuccessfully.
struct RecognitionError {
    QString domain;
    int code = 0;
    QString localizedDescription;
};

struct RecognitionRequestOptions {
    bool shouldReportPartialResults = true;
    bool addsPunctuation = true;
    bool requiresOnDeviceRecognition = false;
};

// The audio fed to one recognition task.
class RecognitionRequest {
public:
    virtual ~RecognitionRequest() = default;
    // Appends audio; callable from the audio thread; audio after endAudio() is dropped.
    virtual void append(const AudioBuffer& buffer) = 0;
    // No more audio will come; the task then finishes with its final result.
    virtual void endAudio() = 0;
};

class RecognitionTask;

// Receives a task's events on the recognizer's own thread (never the main thread).
class RecognitionTaskDelegate {
public:
    virtual ~RecognitionTaskDelegate() = default;
    virtual void speechRecognitionDidDetectSpeech(RecognitionTask* task) = 0;
    // A new partial transcription, formatted.
    virtual void didHypothesizeTranscription(RecognitionTask* task, const QString& formatted) = 0;
    // The final recognition of the task's audio (its best transcription, formatted).
    virtual void didFinishRecognition(RecognitionTask* task, const QString& bestTranscription) = 0;
    // The task ended; on false, task->error() says why.
    virtual void didFinishSuccessfully(RecognitionTask* task, bool successfully) = 0;
};

// One running recognition.
class RecognitionTask {
public:
    virtual ~RecognitionTask() = default;
    // Stops recognition; no delegate call follows once this returns. Safe to call twice.
    virtual void cancel() = 0;
    // Why the task failed; absent while running or after success.
    virtual std::optional<RecognitionError> error() const = 0;
    // Seconds of the request's audio decoded so far, callable from any thread; never fails.
    // Once the task has ended by itself (before the end of its audio), where the
    // recognized speech ends: audio after that point was not recognized.
    virtual double decodedSeconds() const = 0;
};

// A speech recognizer for one locale.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    // True when recognition can run entirely on this device; never fails.
    virtual bool supportsOnDeviceRecognition() const = 0;
    // True when the recognizer can be used right now; never fails.
    virtual bool isAvailable() const = 0;
    // A new request to feed audio into; never null.
    virtual std::shared_ptr<RecognitionRequest>
    makeRequest(const RecognitionRequestOptions& options) = 0;
    // Starts recognising the request's audio, reporting to the delegate (held weakly);
    // never null. A task that cannot run finishes unsuccessfully with an error.
    virtual std::shared_ptr<RecognitionTask>
    startTask(std::shared_ptr<RecognitionRequest> request,
              std::weak_ptr<RecognitionTaskDelegate> delegate) = 0;
};

// Makes speech recognizers.
class SpeechRecognizerFactory {
public:
    virtual ~SpeechRecognizerFactory() = default;

    // A recognizer for the locale ("en-US"); null when no recognizer supports it.
    virtual std::shared_ptr<SpeechRecognizer> recognizerForLocale(const QString& locale) = 0;
};

} // namespace quorvane
