// Live recognition: the microphone streams into a chain of recognition tasks.
#include "engine/TranscriptionEngine.h"
#include "platform/RecognitionErrorCodes.h"

#include "platform/Clock.h"

namespace quorvane {
namespace {

// This is the frame count per tap buffer that installAudioTap hands to the recognition request.
constexpr int kLiveTapBufferFrames = 1024;
// Seconds after which a task's text is committed and a fresh task is started, even when the task
// is still running.
constexpr double kRolloverInterval = 50.0;
// Spawns closer together than this count as rapid. For example, with spawns 0.5 s apart the count
// goes 0, 1, 2 and so on, and the seventh spawn reaches 6, which exceeds the limit and fails the
// session.
constexpr double kRapidRespawnInterval = 0.75;
constexpr int kRapidRespawnLimit = 5;

// Newlines are not horizontal space, so commit keeps them at the ends of the text.
bool isHorizontalSpace(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Endings that only mean "nothing more to hear": the assistant domain's codes, and the
// built-in recognizer's "no speech".
bool isBenign(const RecognitionError& error) {
    // A benign ending is treated like a normal end: the text is kept and a new task follows
    // instead of a failure.
    if (isBenignRecognizerError(error))
        return true;
    return error.domain == QLatin1String("kAFAssistantErrorDomain") &&
           (error.code == 1101 || error.code == 1107 || error.code == 1110);
}

} // namespace

void TranscriptionEngine::configureSpeechRecognizer(const STTModel& model) {
    // The recognizer is reset first, so a model that is not live leaves none behind.
    speechRecognizer_.reset();
    if (model.engine() != STTEngine::appleSpeech || !model.locale())
        return;
    // Our recognizers only do dictation, so there is no task hint to set.
    speechRecognizer_ = deps_.recognizers.recognizerForLocale(*model.locale());
}

void TranscriptionEngine::setRecognitionRequest(std::shared_ptr<RecognitionRequest> request) {
    std::shared_ptr<RecognitionRequest> old;
    {
        // The lock is held only for the pointer swap, the same lock the tap takes on the audio
        // thread to read the request.
        std::lock_guard guard(recognitionRequest_->requestLock);
        old = std::exchange(recognitionRequest_->request, std::move(request));
    }
    // `old` is released outside the lock.
}

std::shared_ptr<RecognitionRequest> TranscriptionEngine::recognitionRequest() const {
    std::lock_guard guard(recognitionRequest_->requestLock);
    return recognitionRequest_->request;
}

bool TranscriptionEngine::installAudioTap() {
    if (!sessionActive_)
        return false;
    stopAudioEngine();
    const AudioFormat output = audioEngine_->outputFormat();
    const AudioFormat input = audioEngine_->inputFormat();
    // The session fails only when neither format is usable.
    if (!output.isUsable() && !input.isUsable()) {
        failActiveSession(QStringLiteral("No valid microphone input format was available."));
        return false;
    }
    audioEngine_->installTap(kLiveTapBufferFrames,
                             [slot = recognitionRequest_](const AudioBuffer& buffer) {
                                 std::shared_ptr<RecognitionRequest> request;
                                 {
                                     std::lock_guard guard(slot->requestLock);
                                     request = slot->request;
                                 }
                                 if (request)
                                     request->append(buffer);
                             });
    audioTapInstalled_ = true;
    QString why;
    if (!audioEngine_->start(&why)) {
        failActiveSession(QStringLiteral("Audio engine: ") + why);
        return false;
    }
    return true;
}

void TranscriptionEngine::spawnTask() {
    if (!sessionActive_ || !speechRecognizer_)
        return;
    const double now = deps_.clock.now();
    // A first spawn, or one after a gap of at least kRapidRespawnInterval, resets the count.
    // speechRecognitionDidDetectSpeech also resets it.
    if (!lastSpawnAt_)
        rapidRespawnCount_ = 0;
    else if (now - *lastSpawnAt_ < kRapidRespawnInterval)
        ++rapidRespawnCount_;
    else
        rapidRespawnCount_ = 0;
    lastSpawnAt_ = now;
    if (rapidRespawnCount_ > kRapidRespawnLimit) {
        failActiveSession(QStringLiteral("Speech recognition is repeatedly failing. Check "
                                         "microphone access and try again."));
        return;
    }

    RecognitionRequestOptions options;
    options.shouldReportPartialResults = true;
    options.addsPunctuation = true;
    // On-device recognition is required only when the model asks for it and the recognizer
    // supports it.
    options.requiresOnDeviceRecognition =
        currentModel_.onDeviceOnly() && speechRecognizer_->supportsOnDeviceRecognition();
    auto request = speechRecognizer_->makeRequest(options);
    auto oldTask = std::move(recognitionTask_);
    // The new request goes into the slot before the new task starts, so buffers from the tap reach
    // the new task rather than the old one.
    setRecognitionRequest(request);
    currentPartial_.clear();

    proactiveTimer_.cancel();
    std::weak_ptr<TranscriptionEngine> weak = weakSelf();
    // A new spawn cancels this timer and starts another one, so at most one rollover is ever
    // pending.
    proactiveTimer_ = deps_.mainQueue.after(kRolloverInterval, [weak] {
        auto self = weak.lock();
        if (!self || !self->sessionActive_)
            return;
        self->commit(self->currentPartial_);
        self->emitPartial(self->accumulatedText_);
        if (self->sessionActive_)
            self->spawnTask();
    });

    std::weak_ptr<RecognitionTaskDelegate> delegate = weak;
    recognitionTask_ = speechRecognizer_->startTask(request, delegate);
    // The old task is cancelled only after its replacement is running, and it is kept alive by
    // retireTask.
    if (oldTask) {
        oldTask->cancel();
        retireTask(std::move(oldTask));
    }
}

QString TranscriptionEngine::fullText() const {
    if (accumulatedText_.isEmpty())
        return currentPartial_;
    if (currentPartial_.isEmpty())
        return accumulatedText_;
    // Committed text and the current hypothesis are joined by one space, so "hello" and "world"
    // give "hello world".
    return accumulatedText_ + QLatin1Char(' ') + currentPartial_;
}

void TranscriptionEngine::commit(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    // Text that is blank after trimming is ignored without clearing currentPartial_.
    if (begin == end)
        return;
    // Only tabs and Unicode space separators are trimmed at each end, so "  hi\t" commits "hi".
    const QString trimmed = text.mid(begin, end - begin);
    accumulatedText_ =
        accumulatedText_.isEmpty() ? trimmed : accumulatedText_ + QLatin1Char(' ') + trimmed;
    currentPartial_.clear();
}

void TranscriptionEngine::teardownRecognition() {
    if (recognitionTask_) {
        recognitionTask_->cancel();
        retireTask(std::move(recognitionTask_));
        recognitionTask_.reset();
    }
    // A null request makes the tap drop any further buffers.
    setRecognitionRequest(nullptr);
}

// Events of a task are matched by its address. Keeping a replaced task alive until the
// events it queued before its cancellation have run means its address cannot be reused
// by a later task while those events are still waiting.
void TranscriptionEngine::retireTask(std::shared_ptr<RecognitionTask> task) {
    // The posted lambda holds the task until the queue reaches it, which is after every event the
    // task queued before it.
    deps_.mainQueue.post([task = std::move(task)] {});
}

void TranscriptionEngine::rolloverToNextTask() {
    if (!sessionActive_)
        return;
    commit(currentPartial_);
    if (!accumulatedText_.isEmpty())
        emitPartial(accumulatedText_);
    // emitPartial runs user code that may end the session, so the session is checked again before
    // spawning.
    if (sessionActive_)
        spawnTask();
}

void TranscriptionEngine::handleUnexpectedTaskEnd(const std::optional<RecognitionError>& error) {
    if (!sessionActive_)
        return;
    // Any non-benign error ends the session with the recognizer's description.
    if (error && !isBenign(*error)) {
        failActiveSession(QStringLiteral("Speech recognition: ") + error->localizedDescription);
        return;
    }
    commit(currentPartial_);
    if (!accumulatedText_.isEmpty())
        emitPartial(accumulatedText_);
    rolloverToNextTask();
}

bool TranscriptionEngine::isCurrentTask(const RecognitionTask* task) const {
    // A null current task matches nothing, so events that arrive after teardownRecognition are
    // dropped.
    return recognitionTask_ && recognitionTask_.get() == task;
}

void TranscriptionEngine::finishStopFromRecognizer() {
    // The stop timeout is cancelled so it cannot fire after the final text has been delivered.
    stopTimeoutWork_.cancel();
    stopTimeoutWork_ = TimerHandle();
    isStopping_ = false;
    deliverFinal();
    teardownRecognition();
}

void TranscriptionEngine::postTaskEvent(RecognitionTask* task,
                                        std::function<void(TranscriptionEngine&)> event) {
    auto self = weak_from_this().lock();
    if (!self)
        return; // the engine is going away
    // The event runs only if its task is still current when the main queue reaches it, so events
    // from a replaced or cancelled task are dropped.
    deps_.mainQueue.post([self = std::move(self), task, event = std::move(event)] {
        if (self->isCurrentTask(task))
            event(*self);
    });
}

void TranscriptionEngine::speechRecognitionDidDetectSpeech(RecognitionTask* task) {
    postTaskEvent(task, [](TranscriptionEngine& self) { self.rapidRespawnCount_ = 0; });
}

void TranscriptionEngine::didHypothesizeTranscription(RecognitionTask* task,
                                                      const QString& formatted) {
    postTaskEvent(task, [formatted](TranscriptionEngine& self) {
        // Hypotheses are accepted while capturing or stopping, and are ignored once neither is the
        // case.
        if (!self.sessionActive_ && !self.isStopping_)
            return;
        self.currentPartial_ = formatted;
        self.emitPartial(self.fullText());
    });
}

void TranscriptionEngine::didFinishRecognition(RecognitionTask* task,
                                               const QString& bestTranscription) {
    postTaskEvent(task, [bestTranscription](TranscriptionEngine& self) {
        if (!self.sessionActive_ && !self.isStopping_)
            return;
        self.commit(bestTranscription);
        // During a stop, the task's final transcription completes the recording. Otherwise the
        // committed text is shown and the task keeps going until it ends or rolls over.
        if (self.isStopping_)
            self.finishStopFromRecognizer();
        else
            self.emitPartial(self.accumulatedText_);
    });
}

void TranscriptionEngine::didFinishSuccessfully(RecognitionTask* task, bool successfully) {
    // The reason is read now, on the recognizer's thread, while the task is still ours.
    std::optional<RecognitionError> error = successfully ? std::nullopt : task->error();
    postTaskEvent(task, [successfully, error](TranscriptionEngine& self) {
        // During a stop, any ending delivers what has been committed. Otherwise a successful end
        // starts the next task, and an unsuccessful one goes through the benign check.
        if (self.isStopping_)
            self.finishStopFromRecognizer();
        else if (successfully)
            self.rolloverToNextTask();
        else
            self.handleUnexpectedTaskEnd(error);
    });
}

} // namespace quorvane
