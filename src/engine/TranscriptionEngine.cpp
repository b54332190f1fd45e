/*
 * Drives one recording at a time through the phases idle, starting, capturing and finishing, and
 * ends each with a single final text or error. Every public entry point first moves to the main
 * queue, and all engine state is read and changed there. Each start or stop bumps
 * startGeneration_, so access checks, failures and background transcription results from an
 * earlier attempt find their generation stale and are dropped. A start checks access, then begins
 * a live session or a local recording. The live path finishes on the recognizer's end or on a
 * timeout, and the local path hands the stopped file to a background transcription. teardown is
 * the one place that releases timers, the tap, the observer and the sessions.
 */
#include "engine/TranscriptionEngine.h"

#include "engine/AccessCheck.h"
#include "engine/MicrophoneChoice.h"
#include "models/ModelPreferences.h"
#include "platform/Paths.h"

#include <cstdio>

namespace quorvane {
namespace {

// This is the frame count per tap buffer handed to the live session; the local recording below
// uses larger buffers.
constexpr int kLiveTapBufferFrames = 1024;
constexpr int kLocalTapBufferFrames = 4096;
// This is the delay, in seconds, between rebuilding the audio engine after a device change and
// tapping it again.
constexpr double kAudioRestartDelay = 0.5;
// Seconds a live stop waits for the recognizer to end on its own before finishLiveRecording runs
// anyway.
constexpr double kStopTimeout = 1.5;
// How long the release of the engine waits for its background work once it was cancelled:
// the runtimes' grace period and a conversion in progress.
constexpr double kBackgroundWorkShutdownSeconds = 10.0;

// Only live models with a locale get a recognizer; every other model leaves speechRecognizer_
// null, which beginLiveRecording treats as unavailable.
std::shared_ptr<SpeechRecognizer> recognizerFor(const STTModel& model,
                                                SpeechRecognizerFactory& recognizers) {
    if (model.engine() != STTEngine::appleSpeech || !model.locale())
        return nullptr;
    // Our recognizers only do dictation, so there is no task hint to set.
    return recognizers.recognizerForLocale(*model.locale());
}

} // namespace

std::shared_ptr<TranscriptionEngine>
TranscriptionEngine::create(TranscriptionEngineDependencies deps) {
    // The constructor is private, so make_shared cannot reach it. A shared_ptr owner is required
    // because the engine hands out shared_from_this and weak_from_this.
    return std::shared_ptr<TranscriptionEngine>(new TranscriptionEngine(std::move(deps)));
}

// The initializers read deps_ after it is moved in, so deps_ must stay declared before
// currentModel_, speechRecognizer_ and audioEngine_.
TranscriptionEngine::TranscriptionEngine(TranscriptionEngineDependencies deps)
    : deps_(std::move(deps))
    , currentModel_(ModelPreferences::selectedModel(deps_.defaults))
    , speechRecognizer_(recognizerFor(currentModel_, deps_.recognizers))
    , audioEngine_(
          deps_.audioEngines.makeAudioEngine(MicrophoneChoice::chosenInput(deps_.defaults))) {}

TranscriptionEngine::~TranscriptionEngine() {
    // Nothing may outlive us on another thread: the runtimes end and the threads that use
    // them are waited for, the tap stops, the sessions close (a recording still held is
    // deleted).
    if (!background_.finish(kBackgroundWorkShutdownSeconds))
        std::fprintf(stderr, "quorvane: %d background transcription(s) did not end in %g s\n",
                     background_.running(), kBackgroundWorkShutdownSeconds);
    // The engine's weak pointers have already expired here, so the callbacks teardown stops can no
    // longer reach it.
    teardown();
}

bool TranscriptionEngine::hopToMain(void (TranscriptionEngine::*call)()) {
    if (deps_.mainQueue.isMainThread())
        return false;
    // The posted call holds a strong reference, so the engine lives until the call has run on the
    // main thread.
    deps_.mainQueue.post([self = shared_from_this(), call] { ((*self).*call)(); });
    return true;
}

void TranscriptionEngine::setModel(const STTModel& model) {
    if (!deps_.mainQueue.isMainThread()) {
        // The model is copied into the posted call, so the caller's object need not outlive it.
        deps_.mainQueue.post([self = shared_from_this(), model] { self->setModel(model); });
        return;
    }
    // A busy engine keeps its model, so a recording never changes model halfway through.
    if (phase_ != Phase::idle)
        return;
    currentModel_ = model;
    ModelPreferences::setSelectedModel(deps_.defaults, model);
    speechRecognizer_ = recognizerFor(model, deps_.recognizers);
}

// MARK: starting

void TranscriptionEngine::startRecording() {
    if (hopToMain(&TranscriptionEngine::startRecording))
        return;
    // The increment comes before teardown, so callbacks still pending from an earlier start see a
    // stale generation.
    const int generation = ++startGeneration_;
    teardown();
    phase_ = Phase::starting;
    const bool live = currentModel_.engine() == STTEngine::appleSpeech;
    if (!live) {
        // A local model that is not downloaded or lacks its runtime fails here, before any
        // permission is asked for.
        if (const auto failure = localReadinessFailure()) {
            failStart(*failure, generation);
            return;
        }
    }
    std::weak_ptr<TranscriptionEngine> weak = weak_from_this();
    // This reports whether this start is still the current one, so that checkAccess can tell when
    // its answer is no longer wanted.
    auto wanted = [weak, generation] {
        auto self = weak.lock();
        return self && self->isCurrentStart(generation);
    };
    checkAccess(deps_.authorization, deps_.mainQueue,
                live ? AccessNeeded::microphoneAndSpeech : AccessNeeded::microphone, wanted,
                [weak, generation, live](const std::optional<QString>& refusal) {
                    auto self = weak.lock();
                    // A stop, a cancel or a newer start in the meantime changes the generation or
                    // the phase, so the answer is ignored.
                    if (!self || !self->isCurrentStart(generation))
                        return;
                    if (refusal)
                        self->failStart(*refusal, generation);
                    else if (live)
                        self->beginLiveRecording(generation);
                    else
                        self->beginLocalRecording(generation);
                });
}

bool TranscriptionEngine::isCurrentStart(int generation) const {
    return generation == startGeneration_ && phase_ == Phase::starting;
}

std::optional<QString> TranscriptionEngine::localReadinessFailure() const {
    if (!currentModel_.isDownloaded(deps_.storage))
        return currentModel_.downloadFirstMessage();
    if (!currentModel_.isRuntimeAvailable(deps_.storage))
        return currentModel_.runtimeInstallHint();
    return std::nullopt;
}

void TranscriptionEngine::beginLiveRecording(int generation) {
    // The recognizer is checked again at this point, after access has been settled.
    if (!speechRecognizer_ || !currentModel_.isAvailable(deps_.storage)) {
        failStart(QStringLiteral("Speech recognizer unavailable for ") + currentModel_.name(),
                  generation);
        return;
    }
    phase_ = Phase::capturing;
    std::weak_ptr<TranscriptionEngine> weak = weak_from_this();
    LiveRecognitionSession::Callbacks callbacks;
    callbacks.onPartial = [weak](const QString& text) {
        if (auto self = weak.lock())
            self->emitPartial(text);
    };
    callbacks.onFailure = [weak](const QString& message) {
        if (auto self = weak.lock())
            self->failActiveSession(message);
    };
    callbacks.onEnded = [weak] {
        if (auto self = weak.lock())
            self->finishLiveRecording();
    };
    // The callbacks hold only weak references, so the session never keeps the engine alive.
    live_ = LiveRecognitionSession::create(deps_.mainQueue, deps_.clock, speechRecognizer_,
                                           currentModel_.onDeviceOnly(), std::move(callbacks));
    replaceAudioEngine();
    installAudioConfigObserver();
    // The session's task is spawned only once capture is running; either failure has already ended
    // the recording with its message.
    if (captureFormat() && startCapture(kLiveTapBufferFrames, live_->tap())) {
        live_->spawnTask();
        reportInputFallback();
    }
}

void TranscriptionEngine::beginLocalRecording(int generation) {
    // Readiness is checked again because the access check may have waited before this call.
    if (const auto failure = localReadinessFailure()) {
        failStart(*failure, generation);
        return;
    }
    phase_ = Phase::capturing;
    std::weak_ptr<TranscriptionEngine> weak = weak_from_this();
    local_ =
        LocalCaptureSession::create(deps_.mainQueue, currentModel_, [weak](const QString& reason) {
            auto self = weak.lock();
            // Failures reported once the recording is finishing are ignored, so they cannot
            // replace the transcription's result.
            if (self && self->phase_ == Phase::capturing)
                self->failActiveSession(QStringLiteral("Audio recorder: ") + reason);
        });
    replaceAudioEngine();
    installAudioConfigObserver();
    const auto format = captureFormat();
    if (!format)
        return;
    QString why;
    if (!local_->open(deps_.paths.temporaryDirectory(), *format, &why)) {
        failActiveSession(QStringLiteral("Audio recorder: ") + why);
        return;
    }
    if (startCapture(kLocalTapBufferFrames, local_->tap())) {
        emitPartial(QStringLiteral("Recording with ") + currentModel_.shortName() +
                    QStringLiteral("..."));
        reportInputFallback();
    }
}

void TranscriptionEngine::failStart(const QString& message, int generation) {
    // A failure from a superseded start must not end the recording that replaced it.
    if (generation != startGeneration_)
        return;
    phase_ = Phase::idle;
    teardown();
    emitError(message);
}

void TranscriptionEngine::failActiveSession(const QString& message) {
    phase_ = Phase::idle;
    teardown();
    emitError(message);
}

// MARK: capture

std::optional<AudioFormat> TranscriptionEngine::captureFormat() {
    // The engine is stopped first so the formats are read while nothing runs. The output format is
    // preferred, and the input format is used when the output one is unusable.
    stopAudioEngine();
    const AudioFormat output = audioEngine_->outputFormat();
    const AudioFormat format = output.isUsable() ? output : audioEngine_->inputFormat();
    if (!format.isUsable()) {
        failActiveSession(QStringLiteral("No valid microphone input format was available."));
        return std::nullopt;
    }
    return format;
}

bool TranscriptionEngine::startCapture(int bufferFrames, AudioEngine::Tap tap) {
    audioEngine_->installTap(bufferFrames, std::move(tap));
    // The flag is set before start, so a failed start's teardown still removes the tap.
    audioTapInstalled_ = true;
    QString why;
    if (!audioEngine_->start(&why)) {
        failActiveSession(QStringLiteral("Audio engine: ") + why);
        return false;
    }
    return true;
}

void TranscriptionEngine::stopAudioEngine() {
    if (!audioEngine_)
        return;
    if (audioEngine_->isRunning())
        audioEngine_->stop();
    if (audioTapInstalled_) {
        audioEngine_->removeTap();
        audioTapInstalled_ = false;
    }
}

void TranscriptionEngine::replaceAudioEngine() {
    if (audioEngine_) {
        // The handler is cleared first so the engine being dropped cannot report into this one.
        audioEngine_->setConfigurationChangeHandler(nullptr);
        audioEngine_->stop();
        audioEngine_->removeTap();
    }
    // The new engine is built from the currently chosen input, so a microphone chosen since the
    // last recording takes effect. It has no tap yet.
    audioEngine_ =
        deps_.audioEngines.makeAudioEngine(MicrophoneChoice::chosenInput(deps_.defaults));
    audioTapInstalled_ = false;
}

void TranscriptionEngine::reportInputFallback() {
    const QString chosen = MicrophoneChoice::chosenInput(deps_.defaults);
    const AudioInput used = audioEngine_->input();
    // Nothing is reported when no input was chosen, when the engine names no input, or when it
    // uses the chosen one.
    if (chosen.isEmpty() || used.name.isEmpty() || used.name == chosen)
        return;
    if (auto callback = onInputFallback)
        callback(MicrophoneChoice::fallbackMessage(used));
}

void TranscriptionEngine::installAudioConfigObserver() {
    removeAudioConfigObserver();
    // Each registration gets a new token. For example, install sets the token to 1 and a removal
    // bumps it to 2, so a change still queued with token 1 is dropped.
    const int token = ++audioConfigToken_;
    std::weak_ptr<TranscriptionEngine> weak = weak_from_this();
    MainQueue* queue = &deps_.mainQueue;
    audioEngine_->setConfigurationChangeHandler([weak, queue, token] {
        // The handler may run off the main thread, so it only posts, and it skips posting once the
        // engine is gone.
        if (weak.expired())
            return;
        queue->post([weak, token] {
            auto self = weak.lock();
            // A change reported by an engine we have since let go of is not ours.
            if (self && self->audioConfigObserver_ && self->audioConfigToken_ == token)
                self->handleAudioDeviceChange();
        });
    });
    audioConfigObserver_ = true;
}

void TranscriptionEngine::removeAudioConfigObserver() {
    if (!audioConfigObserver_)
        return;
    if (audioEngine_)
        audioEngine_->setConfigurationChangeHandler(nullptr);
    audioConfigObserver_ = false;
    ++audioConfigToken_;
}

void TranscriptionEngine::handleAudioDeviceChange() {
    if (phase_ != Phase::capturing)
        return;
    if (!live_) {
        // Only live recordings survive a device change; a local one ends and asks the user to
        // start again.
        failActiveSession(QStringLiteral("Audio input changed. Start local dictation again."));
        return;
    }
    removeAudioConfigObserver();
    stopAudioEngine();
    replaceAudioEngine();
    installAudioConfigObserver();
    // From here the session waits without audio until the delayed restart taps the new engine.
    live_->suspend();

    // An earlier pending restart is cancelled, so a burst of changes leads to a single restart.
    audioRestartWork_.cancel();
    std::weak_ptr<TranscriptionEngine> weak = weak_from_this();
    audioRestartWork_ = deps_.mainQueue.after(kAudioRestartDelay, [weak] {
        auto self = weak.lock();
        // The recording may have stopped, failed or been cancelled during the delay.
        if (!self || self->phase_ != Phase::capturing || !self->live_)
            return;
        self->audioRestartWork_ = TimerHandle();
        if (self->captureFormat() && self->startCapture(kLiveTapBufferFrames, self->live_->tap()))
            self->live_->spawnTask();
    });
}

// MARK: stopping

void TranscriptionEngine::stopRecording() {
    if (hopToMain(&TranscriptionEngine::stopRecording))
        return;
    // Idle, or already finishing: nothing to stop. The generation is left alone so that a
    // repeated stop does not throw away the transcript of the recording being finished.
    if (phase_ == Phase::idle || phase_ == Phase::finishing)
        return;
    // Bumping the generation drops pending access answers. The local path reads the new value as
    // the generation its transcription must match.
    ++startGeneration_;
    if (phase_ == Phase::starting) {
        phase_ = Phase::idle;
        teardown();
        // Capture had not begun, so the empty final text is the result promised for this
        // recording.
        emitFinal(QString());
        return;
    }
    if (local_)
        stopLocalRecording();
    else
        stopLiveRecording();
}

void TranscriptionEngine::stopLiveRecording() {
    phase_ = Phase::finishing;
    removeAudioConfigObserver();
    stopAudioEngine();
    if (live_)
        live_->endAudio();
    std::weak_ptr<TranscriptionEngine> weak = weak_from_this();
    // Either the recognizer's onEnded or this timeout finishes the recording, whichever comes
    // first; the phase check in finishLiveRecording makes the second a no-op.
    stopTimeoutWork_ = deps_.mainQueue.after(kStopTimeout, [weak] {
        auto self = weak.lock();
        if (self)
            self->finishLiveRecording();
    });
}

// Runs once per recording: after it the phase is idle and the session is closed, so
// neither the timeout nor the recognizer can call it again.
void TranscriptionEngine::finishLiveRecording() {
    if (phase_ != Phase::finishing)
        return;
    stopTimeoutWork_.cancel();
    stopTimeoutWork_ = TimerHandle();
    phase_ = Phase::idle;
    // The text is read before close, since the session is released right after.
    const QString text = live_ ? live_->fullText() : QString();
    if (live_) {
        live_->close();
        live_.reset();
    }
    emitFinal(text);
}

void TranscriptionEngine::stopLocalRecording() {
    const int generation = startGeneration_;
    phase_ = Phase::finishing;
    removeAudioConfigObserver();
    stopAudioEngine(); // the tap no longer runs
    // The model is copied before the session is released, so a setModel after the stop cannot
    // change what transcribes this file.
    const STTModel model = local_->model();
    const LocalCaptureSession::Finished finished = local_->finish();
    local_.reset();
    if (finished.writeError) {
        failActiveSession(QStringLiteral("Audio recorder: ") + *finished.writeError);
        return;
    }
    // With no file to transcribe, the recording ends with an empty final text.
    if (!finished.path) {
        phase_ = Phase::idle;
        emitFinal(QString());
        return;
    }
    transcribeLocalRecording(*finished.path, model, generation);
}

void TranscriptionEngine::transcribeLocalRecording(const QString& sourcePath, const STTModel& model,
                                                   int generation) {
    std::weak_ptr<TranscriptionEngine> weak = weak_from_this();
    std::shared_ptr<LocalTranscription> transcription = deps_.localTranscription;
    MainQueue* queue = &deps_.mainQueue;
    // The thread works on copies and touches no engine field; the transcription deletes
    // the recording itself, so nothing is left behind even when the engine is gone.
    localTranscriptionRun_ = background_.start([weak, transcription, queue, sourcePath, model,
                                                generation](const ProcessCancellation& cancel) {
        const LocalTranscriptionResult result =
            transcription->transcribeRecording(sourcePath, model, &cancel);
        if (weak.expired())
            return;
        queue->post([weak, result, generation] {
            if (auto self = weak.lock())
                self->finishLocalRecording(result, generation);
        });
    });
}

void TranscriptionEngine::finishLocalRecording(const LocalTranscriptionResult& result,
                                               int generation) {
    // A newer start, a cancel or a teardown since the stop makes this result stale, so it is
    // dropped.
    if (generation != startGeneration_ || phase_ != Phase::finishing)
        return;
    phase_ = Phase::idle;
    teardown();
    // An error message wins even when text came back. With neither text nor an error, the generic
    // message is used.
    if (result.text && !result.errorMessage) {
        emitFinal(*result.text);
        return;
    }
    emitError(
        result.errorMessage.value_or(QStringLiteral("Local transcription returned no result.")));
}

void TranscriptionEngine::cancelRecording() {
    if (hopToMain(&TranscriptionEngine::cancelRecording))
        return;
    // The generation bump drops any start or transcription still pending, so no callback follows a
    // cancel.
    ++startGeneration_;
    phase_ = Phase::idle;
    teardown();
}

void TranscriptionEngine::teardown() {
    // The background transcription is cancelled first, since its result would be dropped anyway.
    if (localTranscriptionRun_)
        localTranscriptionRun_->cancel();
    localTranscriptionRun_.reset();
    audioRestartWork_.cancel();
    audioRestartWork_ = TimerHandle();
    stopTimeoutWork_.cancel();
    stopTimeoutWork_ = TimerHandle();
    // The observer is removed before the engine stops, so stopping cannot trigger a device-change
    // restart.
    removeAudioConfigObserver();
    stopAudioEngine();
    if (live_) {
        live_->close();
        live_.reset();
    }
    local_.reset(); // deletes a recording that was not handed over
}

void TranscriptionEngine::emitPartial(const QString& text) {
    // The callback is copied before it is called, so it may replace the member while it runs.
    if (auto callback = onPartialResult)
        callback(text);
}

void TranscriptionEngine::emitFinal(const QString& text) {
    if (auto callback = onFinalResult)
        callback(text);
}

void TranscriptionEngine::emitError(const QString& message) {
    if (auto callback = onError)
        callback(message);
}

} // namespace quorvane
