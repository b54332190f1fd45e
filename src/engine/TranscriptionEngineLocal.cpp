// Local recording: the microphone is written to a private file that a local runtime
// transcribes after the stop. Also the reaction to audio device changes.
#include "engine/TranscriptionEngine.h"

#include "engine/RecordingFile.h"
#include "platform/Paths.h"

#include <QFile>

namespace quorvane {
namespace {

constexpr int kLocalTapBufferFrames = 4096;
constexpr double kAudioRestartDelay = 0.5;

} // namespace

bool TranscriptionEngine::installLocalAudioTap() {
    if (!sessionActive_)
        return false;
    stopAudioEngine();
    const AudioFormat output = audioEngine_->outputFormat();
    const AudioFormat format = output.isUsable() ? output : audioEngine_->inputFormat();
    if (!format.isUsable()) {
        failActiveSession(QStringLiteral("No valid microphone input format was available."));
        return false;
    }
    QString why;
    auto file = RecordingFile::create(deps_.paths.temporaryDirectory(), format, &why);
    if (!file) {
        failActiveSession(QStringLiteral("Audio recorder: ") + why);
        return false;
    }
    {
        std::lock_guard guard(local_->localAudioLock);
        local_->localRecordingURL = file->path();
        local_->localAudioFile = std::move(file);
        local_->writeError.reset();
    }

    std::weak_ptr<TranscriptionEngine> weak = weakSelf();
    MainQueue* queue = &deps_.mainQueue;
    const int generation = startGeneration_;
    audioEngine_->installTap(kLocalTapBufferFrames, [local = local_, weak, queue,
                                                     generation](const AudioBuffer& buffer) {
        QString error;
        {
            std::lock_guard guard(local->localAudioLock);
            if (!local->localAudioFile || local->writeError)
                return; // detached by stop or teardown, or already failed
            if (local->localAudioFile->write(buffer, &error))
                return;
            // One report per file; later buffers are not written. The stop looks here too,
            // in case it runs before the report.
            local->writeError = QStringLiteral("Audio recorder: ") + error;
        }
        queue->post([weak, error, generation] {
            if (auto self = weak.lock())
                self->handleLocalWriteFailure(QStringLiteral("Audio recorder: ") + error,
                                              generation);
        });
    });
    audioTapInstalled_ = true;
    if (!audioEngine_->start(&why)) {
        failActiveSession(QStringLiteral("Audio engine: ") + why);
        return false;
    }
    return true;
}

void TranscriptionEngine::handleLocalWriteFailure(const QString& message, int generation) {
    // A report from an earlier recording must not end the current one; a report that
    // arrives after this recording's stop was already handled by the stop.
    if (generation != startGeneration_ || !sessionActive_)
        return;
    failActiveSession(message);
}

void TranscriptionEngine::stopLocalRecording() {
    const int generation = startGeneration_;
    sessionActive_ = false;
    isStarting_ = false;
    isStopping_ = true;
    removeAudioConfigObserver();
    stopAudioEngine();
    std::optional<QString> url;
    std::optional<STTModel> model;
    std::optional<QString> writeError;
    {
        std::lock_guard guard(local_->localAudioLock);
        writeError = local_->writeError;
        url = std::move(local_->localRecordingURL);
        local_->localRecordingURL.reset();
        model = local_->localProcessingModel ? local_->localProcessingModel : currentModel_;
        local_->localAudioFile.reset(); // closes and finalizes the file
    }
    if (writeError) {
        // The recording has a hole: end it with the failure, never with a transcript.
        if (url)
            QFile::remove(*url);
        isStopping_ = false;
        fullTeardown();
        emitError(*writeError);
        return;
    }
    if (!url) {
        isStopping_ = false;
        emitFinal(QString());
        return;
    }
    transcribeLocalRecording(*url, *model, generation);
}

void TranscriptionEngine::transcribeLocalRecording(const QString& sourcePath, const STTModel& model,
                                                   int generation) {
    std::weak_ptr<TranscriptionEngine> weak = weakSelf();
    std::shared_ptr<LocalTranscription> transcription = deps_.localTranscription;
    // The thread works on copies and touches no engine field; the transcription deletes
    // the recording itself, so nothing is left behind even when the engine is gone.
    localTranscriptionRun_ = background_.start(
        [weak, transcription, sourcePath, model, generation](const ProcessCancellation& cancel) {
            const LocalTranscriptionResult result =
                transcription->transcribeRecording(sourcePath, model, &cancel);
            auto self = weak.lock();
            if (!self)
                return;
            MainQueue& queue = self->deps_.mainQueue;
            // The block takes the only reference this thread had, so the engine is never
            // released here.
            queue.post([self = std::move(self), result, generation] {
                if (generation != self->startGeneration_)
                    return;
                if (result.text && !result.errorMessage) {
                    if (!self->isStopping_)
                        return;
                    self->isStopping_ = false;
                    self->currentPartial_ = *result.text;
                    self->deliverFinal();
                    self->fullTeardown();
                    return;
                }
                self->isStopping_ = false;
                self->fullTeardown();
                self->emitError(result.errorMessage.value_or(
                    QStringLiteral("Local transcription returned no result.")));
            });
        });
}

void TranscriptionEngine::installAudioConfigObserver() {
    removeAudioConfigObserver();
    const int token = ++audioConfigToken_;
    std::weak_ptr<TranscriptionEngine> weak = weakSelf();
    MainQueue* queue = &deps_.mainQueue;
    audioEngine_->setConfigurationChangeHandler([weak, queue, token] {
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
    if (!sessionActive_)
        return;
    if (currentModel_.engine() != STTEngine::appleSpeech) {
        failActiveSession(QStringLiteral("Audio input changed. Start local dictation again."));
        return;
    }
    removeAudioConfigObserver();
    stopAudioEngine();
    replaceAudioEngine();
    installAudioConfigObserver();

    proactiveTimer_.cancel();
    proactiveTimer_ = TimerHandle();
    if (recognitionTask_) {
        recognitionTask_->cancel();
        retireTask(std::move(recognitionTask_));
        recognitionTask_.reset();
    }
    setRecognitionRequest(nullptr);
    currentPartial_.clear();

    audioRestartWork_.cancel();
    std::weak_ptr<TranscriptionEngine> weak = weakSelf();
    audioRestartWork_ = deps_.mainQueue.after(kAudioRestartDelay, [weak] {
        auto self = weak.lock();
        if (!self || !self->sessionActive_)
            return;
        self->audioRestartWork_ = TimerHandle();
        if (self->installAudioTap())
            self->spawnTask();
    });
}

} // namespace quorvane
