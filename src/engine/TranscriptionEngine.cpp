#include "engine/TranscriptionEngine.h"

#include "engine/RecordingFile.h"
#include "models/ModelPreferences.h"
#include "platform/Authorization.h"

#include <QFile>
#include <cstdio>

namespace quorvane {

std::shared_ptr<TranscriptionEngine>
TranscriptionEngine::create(TranscriptionEngineDependencies deps) {
    return std::shared_ptr<TranscriptionEngine>(new TranscriptionEngine(std::move(deps)));
}

TranscriptionEngine::TranscriptionEngine(TranscriptionEngineDependencies deps)
    : deps_(std::move(deps))
    , audioEngine_(deps_.audioEngines.makeAudioEngine())
    , currentModel_(ModelPreferences::selectedModel(deps_.defaults)) {
    configureSpeechRecognizer(currentModel_);
}

namespace {

// How long the release of the engine waits for its background work once it was cancelled:
// the runtimes' grace period and a conversion in progress.
constexpr double kBackgroundWorkShutdownSeconds = 10.0;

} // namespace

TranscriptionEngine::~TranscriptionEngine() {
    // Nothing may outlive us on another thread: end the runtimes and wait for the threads
    // that use them, stop the tap, close and delete the file.
    if (!background_.finish(kBackgroundWorkShutdownSeconds))
        std::fprintf(stderr, "quorvane: %d background transcription(s) did not end in %g s\n",
                     background_.running(), kBackgroundWorkShutdownSeconds);
    proactiveTimer_.cancel();
    audioRestartWork_.cancel();
    stopTimeoutWork_.cancel();
    if (audioEngine_) {
        audioEngine_->setConfigurationChangeHandler(nullptr);
        audioEngine_->stop();
        audioEngine_->removeTap();
    }
    if (recognitionTask_)
        recognitionTask_->cancel();
    std::optional<QString> url;
    {
        std::lock_guard guard(local_->localAudioLock);
        url = std::move(local_->localRecordingURL);
        local_->localRecordingURL.reset();
        local_->localAudioFile.reset();
    }
    if (url)
        QFile::remove(*url);
}

bool TranscriptionEngine::hopToMain(void (TranscriptionEngine::*call)()) {
    if (deps_.mainQueue.isMainThread())
        return false;
    deps_.mainQueue.post([self = shared_from_this(), call] { ((*self).*call)(); });
    return true;
}

TranscriptionEngine::Phase TranscriptionEngine::phase() const {
    if (sessionActive_)
        return Phase::capturing;
    if (isStarting_)
        return Phase::starting;
    if (isStopping_)
        return Phase::finishing;
    return Phase::idle;
}

void TranscriptionEngine::setModel(const STTModel& model) {
    if (!deps_.mainQueue.isMainThread()) {
        deps_.mainQueue.post([self = shared_from_this(), model] { self->setModel(model); });
        return;
    }
    if (sessionActive_ || isStarting_ || isStopping_)
        return;
    currentModel_ = model;
    ModelPreferences::setSelectedModel(deps_.defaults, model);
    configureSpeechRecognizer(model);
}

void TranscriptionEngine::startRecording() {
    if (hopToMain(&TranscriptionEngine::startRecording))
        return;
    const int generation = ++startGeneration_;
    fullTeardown();
    accumulatedText_.clear();
    currentPartial_.clear();
    sessionActive_ = false;
    isStarting_ = true;
    isStopping_ = false;
    delivered_ = false;
    lastSpawnAt_.reset();
    rapidRespawnCount_ = 0;
    if (currentModel_.engine() != STTEngine::appleSpeech)
        continueStartAfterMicrophonePermission(generation);
    else
        continueStartAfterPermissions(generation);
}

bool TranscriptionEngine::isCurrentStart(int generation) const {
    return generation == startGeneration_ && isStarting_;
}

void TranscriptionEngine::continueStartAfterPermissions(int generation) {
    if (!isCurrentStart(generation))
        return;
    std::weak_ptr<TranscriptionEngine> weak = weakSelf();
    requestMicrophonePermission(generation, [weak, generation] {
        if (auto self = weak.lock())
            self->continueStartAfterSpeechPermission(generation);
    });
}

void TranscriptionEngine::requestMicrophonePermission(int generation, Completion completion) {
    if (!isCurrentStart(generation))
        return;
    switch (deps_.authorization.microphoneStatus()) {
    case AuthorizationStatus::authorized:
        completion();
        return;
    case AuthorizationStatus::notDetermined:
        deps_.authorization.requestMicrophoneAccess(
            answeredOnMain<bool>([generation, completion = std::move(completion)](
                                     TranscriptionEngine& self, bool granted) {
                if (granted)
                    completion(); // checks the generation itself
                else
                    self.failStart(QStringLiteral("Microphone access is required for dictation."),
                                   generation);
            }));
        return;
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied:
        failStart(QStringLiteral("Microphone access is not granted. Enable it in System Settings."),
                  generation);
        return;
    case AuthorizationStatus::unknown:
        break;
    }
    failStart(QStringLiteral("Microphone access is unavailable on this Mac."), generation);
}

void TranscriptionEngine::continueStartAfterSpeechPermission(int generation) {
    if (!isCurrentStart(generation))
        return;
    switch (deps_.authorization.speechRecognitionStatus()) {
    case AuthorizationStatus::authorized:
        beginAuthorizedRecording(generation);
        return;
    case AuthorizationStatus::notDetermined:
        deps_.authorization.requestSpeechRecognitionAuthorization(
            answeredOnMain<AuthorizationStatus>(
                [generation](TranscriptionEngine& self, AuthorizationStatus status) {
                    if (status != AuthorizationStatus::authorized) {
                        self.failStart(QStringLiteral("Speech Recognition access is required "
                                                      "for dictation."),
                                       generation);
                        return;
                    }
                    // Both answers were given: look at both permissions once more.
                    self.continueStartAfterPermissions(generation);
                }));
        return;
    case AuthorizationStatus::denied:
    case AuthorizationStatus::restricted:
        failStart(QStringLiteral("Speech Recognition access is not granted. Enable it in System "
                                 "Settings."),
                  generation);
        return;
    case AuthorizationStatus::unknown:
        break;
    }
    failStart(QStringLiteral("Speech Recognition is unavailable on this Mac."), generation);
}

std::optional<QString> TranscriptionEngine::localReadinessFailure() const {
    if (!currentModel_.isDownloaded(deps_.storage))
        return QStringLiteral("Download ") + currentModel_.shortName() +
               QStringLiteral(" before using it.");
    if (!currentModel_.isRuntimeAvailable(deps_.storage))
        return currentModel_.runtimeInstallHint();
    return std::nullopt;
}

void TranscriptionEngine::continueStartAfterMicrophonePermission(int generation) {
    if (!isCurrentStart(generation))
        return;
    if (const auto failure = localReadinessFailure()) {
        failStart(*failure, generation);
        return;
    }
    std::weak_ptr<TranscriptionEngine> weak = weakSelf();
    requestMicrophonePermission(generation, [weak, generation] {
        if (auto self = weak.lock())
            self->beginLocalRecording(generation);
    });
}

void TranscriptionEngine::beginAuthorizedRecording(int generation) {
    if (!isCurrentStart(generation))
        return;
    if (!speechRecognizer_ || !currentModel_.isAvailable(deps_.storage)) {
        failStart(QStringLiteral("Speech recognizer unavailable for ") + currentModel_.name(),
                  generation);
        return;
    }
    sessionActive_ = true;
    isStarting_ = false;
    replaceAudioEngine();
    installAudioConfigObserver();
    if (installAudioTap())
        spawnTask();
}

void TranscriptionEngine::beginLocalRecording(int generation) {
    if (!isCurrentStart(generation))
        return;
    if (const auto failure = localReadinessFailure()) {
        failStart(*failure, generation);
        return;
    }
    sessionActive_ = true;
    isStarting_ = false;
    replaceAudioEngine();
    {
        std::lock_guard guard(local_->localAudioLock);
        local_->localProcessingModel = currentModel_;
    }
    installAudioConfigObserver();
    if (installLocalAudioTap())
        emitPartial(QStringLiteral("Recording with ") + currentModel_.shortName() +
                    QStringLiteral("..."));
}

void TranscriptionEngine::stopRecording() {
    if (hopToMain(&TranscriptionEngine::stopRecording))
        return;
    // Idle, or already finishing: nothing to stop. The generation is left alone so that a
    // repeated stop does not throw away the transcript of the recording being finished.
    if (!isStarting_ && !sessionActive_)
        return;
    ++startGeneration_;
    if (isStarting_ && !sessionActive_) {
        isStarting_ = false;
        fullTeardown();
        emitFinal(QString());
        return;
    }
    if (currentModel_.engine() != STTEngine::appleSpeech) {
        stopLocalRecording();
        return;
    }
    sessionActive_ = false;
    isStarting_ = false;
    isStopping_ = true;
    proactiveTimer_.cancel();
    proactiveTimer_ = TimerHandle();
    removeAudioConfigObserver();
    stopAudioEngine();
    if (const auto request = recognitionRequest())
        request->endAudio();
    std::weak_ptr<TranscriptionEngine> weak = weakSelf();
    stopTimeoutWork_ = deps_.mainQueue.after(1.5, [weak] {
        auto self = weak.lock();
        if (!self || !self->isStopping_)
            return;
        self->isStopping_ = false;
        self->deliverFinal();
        self->teardownRecognition();
    });
}

void TranscriptionEngine::cancelRecording() {
    if (hopToMain(&TranscriptionEngine::cancelRecording))
        return;
    ++startGeneration_;
    isStarting_ = false;
    sessionActive_ = false;
    isStopping_ = false;
    fullTeardown();
}

void TranscriptionEngine::failStart(const QString& message, int generation) {
    if (generation != startGeneration_)
        return;
    isStarting_ = false;
    sessionActive_ = false;
    isStopping_ = false;
    fullTeardown();
    emitError(message);
}

void TranscriptionEngine::failActiveSession(const QString& message) {
    sessionActive_ = false;
    isStarting_ = false;
    isStopping_ = false;
    fullTeardown();
    emitError(message);
}

void TranscriptionEngine::deliverFinal() {
    if (delivered_)
        return;
    delivered_ = true;
    emitFinal(fullText());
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
        audioEngine_->setConfigurationChangeHandler(nullptr);
        audioEngine_->stop();
        audioEngine_->removeTap();
    }
    audioEngine_ = deps_.audioEngines.makeAudioEngine();
    audioTapInstalled_ = false;
}

void TranscriptionEngine::fullTeardown() {
    if (localTranscriptionRun_)
        localTranscriptionRun_->cancel();
    localTranscriptionRun_.reset();
    proactiveTimer_.cancel();
    proactiveTimer_ = TimerHandle();
    audioRestartWork_.cancel();
    audioRestartWork_ = TimerHandle();
    stopTimeoutWork_.cancel();
    stopTimeoutWork_ = TimerHandle();
    removeAudioConfigObserver();
    stopAudioEngine();
    std::optional<QString> url;
    {
        std::lock_guard guard(local_->localAudioLock);
        url = std::move(local_->localRecordingURL);
        local_->localRecordingURL.reset();
        local_->localAudioFile.reset(); // closes the file
        local_->localProcessingModel.reset();
        local_->writeError.reset();
    }
    if (url)
        QFile::remove(*url);
    teardownRecognition();
}

void TranscriptionEngine::emitPartial(const QString& text) {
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
