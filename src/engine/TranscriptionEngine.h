#pragma once

#include "engine/BackgroundWork.h"
#include "engine/LocalTranscription.h"
#include "engine/RecognizerSelfTest.h"
#include "engine/RecordingFile.h"
#include "models/STTModel.h"
#include "platform/AudioEngine.h"
#include "platform/MainQueue.h"
#include "platform/SpeechRecognizer.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvane {

class Authorization;
class Clock;
class ModelStorage;
class Paths;
class UserDefaults;
enum class AuthorizationStatus;

// What the engine needs from the rest of the program. Everything but the local
// transcription must outlive the engine; the local transcription is shared so that a
// running background transcription can finish after the engine is gone.
struct TranscriptionEngineDependencies {
    MainQueue& mainQueue;
    const Clock& clock;
    UserDefaults& defaults;
    const Paths& paths;
    AudioEngineFactory& audioEngines;
    Authorization& authorization;
    SpeechRecognizerFactory& recognizers;
    const ModelStorage& storage;
    std::shared_ptr<LocalTranscription> localTranscription;
};

// Turns start and stop requests into exactly one result per recording: a final text or
// an error message. Live models stream the microphone into the speech recognizer; local
// models record to a private file that a local runtime transcribes after the stop.
// Lives on the main thread; the public operations may be called from any thread.
class TranscriptionEngine : public RecognitionTaskDelegate,
                            public std::enable_shared_from_this<TranscriptionEngine> {
public:
    // The derived phases of a recording.
    enum class Phase { idle, starting, capturing, finishing };

    static std::shared_ptr<TranscriptionEngine> create(TranscriptionEngineDependencies deps);
    ~TranscriptionEngine() override;

    // Progress text (live hypotheses, or the "Recording with" line); main thread.
    std::function<void(const QString&)> onPartialResult;
    // The final text, at most once per recording, possibly empty; main thread.
    std::function<void(const QString&)> onFinalResult;
    // A user-facing failure that ends the recording; main thread.
    std::function<void(const QString&)> onError;

    // Chooses the model of the next recording and remembers it; ignored while busy.
    void setModel(const STTModel& model);
    // Starts a new recording, abandoning whatever an earlier one left; the outcome comes
    // later through the callbacks (a failed start through onError).
    void startRecording();
    // Ends the recording: its final text or error follows (an empty text at once when
    // capture had not begun yet); does nothing while idle or already finishing.
    void stopRecording();
    // Abandons the recording; no callback follows.
    void cancelRecording();
    // Tests model; completion runs exactly once (on the main thread, or on a background
    // thread for local models), unless the engine is released during a local test (which
    // ends the test's runtime).
    void testModel(const STTModel& model, std::function<void(const ModelTestResult&)> completion);

    // Read on the main thread.
    Phase phase() const;
    const STTModel& currentModel() const { return currentModel_; }

    // Recognition task events, called on the recognizer's thread.
    void speechRecognitionDidDetectSpeech(RecognitionTask* task) override;
    void didHypothesizeTranscription(RecognitionTask* task, const QString& formatted) override;
    void didFinishRecognition(RecognitionTask* task, const QString& bestTranscription) override;
    void didFinishSuccessfully(RecognitionTask* task, bool successfully) override;

private:
    explicit TranscriptionEngine(TranscriptionEngineDependencies deps);
    std::weak_ptr<TranscriptionEngine> weakSelf() { return weak_from_this(); }
    // Re-posts `call` to the main queue when not on the main thread; true when it did.
    bool hopToMain(void (TranscriptionEngine::*call)());
    // Wraps `handler` as a callback for answers that arrive on any thread: the answer is
    // posted to the main queue and handled there with the engine, which is held weakly
    // (nothing happens once it is gone).
    template <typename Answer, typename Handler> auto answeredOnMain(Handler handler) {
        std::weak_ptr<TranscriptionEngine> weak = weakSelf();
        MainQueue* queue = &deps_.mainQueue; // outlives the engine
        return [weak, queue, handler = std::move(handler)](Answer answer) {
            if (weak.expired())
                return;
            queue->post([weak, handler, answer] {
                if (auto self = weak.lock())
                    handler(*self, answer);
            });
        };
    }

    // Lifecycle (TranscriptionEngine.cpp).
    using Completion = std::function<void()>;
    bool isCurrentStart(int generation) const;
    void continueStartAfterPermissions(int generation);
    void requestMicrophonePermission(int generation, Completion completion);
    void continueStartAfterSpeechPermission(int generation);
    void continueStartAfterMicrophonePermission(int generation);
    std::optional<QString> localReadinessFailure() const;
    void beginAuthorizedRecording(int generation);
    void beginLocalRecording(int generation);
    void failStart(const QString& message, int generation);
    void failActiveSession(const QString& message);
    void deliverFinal();
    void stopAudioEngine();
    void replaceAudioEngine();
    void fullTeardown();
    void emitPartial(const QString& text);
    void emitFinal(const QString& text);
    void emitError(const QString& message);

    // Live recognition (TranscriptionEngineLive.cpp).
    void configureSpeechRecognizer(const STTModel& model);
    bool installAudioTap();
    void spawnTask();
    QString fullText() const;
    void commit(const QString& text);
    void teardownRecognition();
    void retireTask(std::shared_ptr<RecognitionTask> task);
    void handleUnexpectedTaskEnd(const std::optional<RecognitionError>& error);
    void rolloverToNextTask();
    bool isCurrentTask(const RecognitionTask* task) const;
    void finishStopFromRecognizer();
    void setRecognitionRequest(std::shared_ptr<RecognitionRequest> request);
    std::shared_ptr<RecognitionRequest> recognitionRequest() const;
    void postTaskEvent(RecognitionTask* task, std::function<void(TranscriptionEngine&)> event);

    // Local capture and hand-over (TranscriptionEngineLocal.cpp).
    bool installLocalAudioTap();
    void stopLocalRecording();
    void transcribeLocalRecording(const QString& sourcePath, const STTModel& model, int generation);
    void installAudioConfigObserver();
    void removeAudioConfigObserver();
    void handleAudioDeviceChange();
    void handleLocalWriteFailure(const QString& message, int generation);

    // Self-test (TranscriptionEngineSelfTest.cpp).
    using TestCompletion = std::function<void(const ModelTestResult&)>;
    void testAppleSpeechModel(const STTModel& model, TestCompletion completion);
    void testRecognizer(const STTModel& model, const TestCompletion& completion);

    TranscriptionEngineDependencies deps_;

    // What the audio thread shares with the main thread. The taps hold these, never the
    // engine, so the engine is only ever released on the main thread.
    struct RequestSlot {
        std::mutex requestLock;
        std::shared_ptr<RecognitionRequest> request; // guarded by requestLock
    };
    struct LocalAudio {
        std::mutex localAudioLock;
        // Guarded by localAudioLock.
        std::unique_ptr<RecordingFile> localAudioFile;
        std::optional<QString> localRecordingURL;
        std::optional<STTModel> localProcessingModel;
        // Why a write to this file failed; once set, later buffers are not written.
        std::optional<QString> writeError;
    };

    std::unique_ptr<AudioEngine> audioEngine_;
    const std::shared_ptr<RequestSlot> recognitionRequest_ = std::make_shared<RequestSlot>();
    std::shared_ptr<RecognitionTask> recognitionTask_;
    std::shared_ptr<SpeechRecognizer> speechRecognizer_;
    STTModel currentModel_;
    const std::shared_ptr<LocalAudio> local_ = std::make_shared<LocalAudio>();

    QString accumulatedText_;
    QString currentPartial_;
    bool sessionActive_ = false;
    bool isStarting_ = false;
    bool isStopping_ = false;
    bool delivered_ = false;
    int startGeneration_ = 0;
    TimerHandle proactiveTimer_;
    std::optional<double> lastSpawnAt_;
    int rapidRespawnCount_ = 0;
    bool audioConfigObserver_ = false;
    int audioConfigToken_ = 0; // tells a live registration from earlier ones
    bool audioTapInstalled_ = false;
    TimerHandle audioRestartWork_;
    TimerHandle stopTimeoutWork_;
    // The local transcriptions and self-tests running in the background. The engine's
    // release cancels them and waits for them, so none outlives what it uses.
    BackgroundWork background_;
    // The running transcription of the last stopped recording; a new recording or a cancel
    // ends it (its result would be dropped anyway), so hung runtimes never pile up.
    std::shared_ptr<ProcessCancellation> localTranscriptionRun_;
};

} // namespace quorvane
