#pragma once

#include "platform/AudioEngine.h"
#include "platform/MainQueue.h"
#include "platform/SpeechRecognizer.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvane {

class Clock;

// One live dictation: the microphone streams into a chain of recognition tasks, a new
// one every 50 s and whenever one ends by itself, and their words are joined. Lives on
// the main thread; only the tap and the task events arrive on other threads.
class LiveRecognitionSession final : public RecognitionTaskDelegate,
                                     public std::enable_shared_from_this<LiveRecognitionSession> {
public:
    struct Callbacks {
        std::function<void(const QString&)> onPartial; // the text so far
        std::function<void(const QString&)> onFailure; // ends the recording with a message
        std::function<void()> onEnded; // after endAudio(): the last words are in fullText()
    };

    static std::shared_ptr<LiveRecognitionSession>
    create(MainQueue& mainQueue, const Clock& clock, std::shared_ptr<SpeechRecognizer> recognizer,
           bool onDeviceOnly, Callbacks callbacks);
    ~LiveRecognitionSession() override;

    // Feeds the current task; runs on the audio thread and never touches the session.
    AudioEngine::Tap tap() const;
    // Starts the next task of the chain; a chain that keeps failing at once reports a failure.
    void spawnTask();
    // The microphone went away: the running task and its unfinished words are dropped.
    void suspend();
    // No more audio comes: the running task finishes and onEnded follows.
    void endAudio();
    // The recording is over: the task is cancelled and no callback follows.
    void close();
    // The committed words and the current hypothesis.
    QString fullText() const;

    // Task events, on the recognizer's thread.
    void speechRecognitionDidDetectSpeech(RecognitionTask* task) override;
    void didHypothesizeTranscription(RecognitionTask* task, const QString& formatted) override;
    void didFinishRecognition(RecognitionTask* task, const QString& bestTranscription) override;
    void didFinishSuccessfully(RecognitionTask* task, bool successfully) override;

private:
    LiveRecognitionSession(MainQueue& mainQueue, const Clock& clock,
                           std::shared_ptr<SpeechRecognizer> recognizer, bool onDeviceOnly,
                           Callbacks callbacks);

    // What the audio thread shares with the main thread.
    struct RequestSlot {
        std::mutex lock;
        std::shared_ptr<RecognitionRequest> request; // guarded by lock
    };

    void commit(const QString& text);
    void rollover();
    void handleUnexpectedEnd(const std::optional<RecognitionError>& error);
    void dropTask();
    void setRequest(std::shared_ptr<RecognitionRequest> request);
    void postTaskEvent(RecognitionTask* task, std::function<void(LiveRecognitionSession&)> event);
    void reportPartial(const QString& text);
    void reportFailure(const QString& message);
    void reportEnded();

    MainQueue& mainQueue_;
    const Clock& clock_;
    const std::shared_ptr<SpeechRecognizer> recognizer_;
    const bool onDeviceOnly_;
    const Callbacks callbacks_;

    const std::shared_ptr<RequestSlot> slot_ = std::make_shared<RequestSlot>();
    std::shared_ptr<RecognitionTask> task_;
    QString accumulatedText_;
    QString currentPartial_;
    bool ending_ = false; // endAudio() or close() was called
    bool closed_ = false; // close() was called: no callback follows
    TimerHandle rolloverTimer_;
    std::optional<double> lastSpawnAt_;
    int rapidRespawnCount_ = 0;
};

} // namespace quorvane
