#pragma once

#include "engine/LiveRecognitionSession.h"
#include "engine/LocalCaptureSession.h"
#include "engine/LocalTranscription.h"
#include "engine/RecognizerSelfTest.h"
#include "models/STTModel.h"
#include "platform/AudioEngine.h"
#include "platform/BackgroundWork.h"
#include "platform/MainQueue.h"
#include "platform/SpeechRecognizer.h"

#include <QString>
#include <functional>
#include <memory>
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
// an error message. Live models stream the microphone into the speech recognizer
// (LiveRecognitionSession); local models record to a private file that a local runtime
// transcribes after the stop (LocalCaptureSession). The engine owns the audio engine,
// follows device changes, and holds one session for the recording in progress.
// Lives on the main thread; the public operations may be called from any thread.
class TranscriptionEngine : public std::enable_shared_from_this<TranscriptionEngine> {
public:
    // The phases of a recording.
    enum class Phase { idle, starting, capturing, finishing };

    static std::shared_ptr<TranscriptionEngine> create(TranscriptionEngineDependencies deps);
    ~TranscriptionEngine();

    // Progress text (live hypotheses, or the "Recording with" line); main thread.
    std::function<void(const QString&)> onPartialResult;
    // The final text, at most once per recording, possibly empty; main thread.
    std::function<void(const QString&)> onFinalResult;
    // A user-facing failure that ends the recording; main thread.
    std::function<void(const QString&)> onError;
    // The chosen microphone was missing when the recording started: the sentence saying which
    // input it records from instead; main thread, once per recording at most.
    std::function<void(const QString&)> onInputFallback;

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
    Phase phase() const { return phase_; }
    const STTModel& currentModel() const { return currentModel_; }

private:
    using TestCompletion = std::function<void(const ModelTestResult&)>;

    explicit TranscriptionEngine(TranscriptionEngineDependencies deps);
    // Re-posts `call` to the main queue when not on the main thread; true when it did.
    bool hopToMain(void (TranscriptionEngine::*call)());
    // Starting.
    bool isCurrentStart(int generation) const;
    std::optional<QString> localReadinessFailure() const;
    void beginLiveRecording(int generation);
    void beginLocalRecording(int generation);
    void failStart(const QString& message, int generation);
    void failActiveSession(const QString& message);

    // Capture: the audio engine, its tap and device changes.
    // Stops capture and picks the format the tap will get; absent (the recording ended with
    // its message) when there is no microphone.
    std::optional<AudioFormat> captureFormat();
    // Installs the tap and starts capture; false when the recording ended instead.
    bool startCapture(int bufferFrames, AudioEngine::Tap tap);
    void stopAudioEngine();
    void replaceAudioEngine();
    void reportInputFallback();
    void installAudioConfigObserver();
    void removeAudioConfigObserver();
    void handleAudioDeviceChange();

    // Stopping.
    void stopLiveRecording();
    void finishLiveRecording();
    void stopLocalRecording();
    void transcribeLocalRecording(const QString& sourcePath, const STTModel& model, int generation);
    void finishLocalRecording(const LocalTranscriptionResult& result, int generation);
    void teardown();
    void emitPartial(const QString& text);
    void emitFinal(const QString& text);
    void emitError(const QString& message);

    TranscriptionEngineDependencies deps_;
    STTModel currentModel_;
    std::shared_ptr<SpeechRecognizer> speechRecognizer_; // the current model's, if live
    std::unique_ptr<AudioEngine> audioEngine_;

    Phase phase_ = Phase::idle;
    int startGeneration_ = 0;
    std::shared_ptr<LiveRecognitionSession> live_;
    std::shared_ptr<LocalCaptureSession> local_;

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
