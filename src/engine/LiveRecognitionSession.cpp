/*
 * Runs one live dictation as a chain of recognition tasks fed from a shared RequestSlot. The audio
 * thread reads the request from the slot, and spawnTask swaps a new one in. Task events from the
 * recognizer's thread are posted to the main queue and run only while their task is still current.
 * A task that ends, or a 50 s timer, commits the current hypothesis into accumulatedText_ and
 * spawns the next task. After endAudio the final event reports onEnded, and close silences every
 * callback.
 */
#include "engine/LiveRecognitionSession.h"

#include "platform/Clock.h"
#include "platform/RecognitionErrorCodes.h"

namespace quorvane {
namespace {

// Seconds a task may run before it is replaced. The timer is re-armed on each spawn, so the time
// counts from the latest task.
constexpr double kRolloverInterval = 50.0;
// A spawn less than 0.75 s after the previous one counts as rapid. The sixth rapid spawn in a row
// takes the count to 6, above the limit of 5, and a failure is reported instead.
constexpr double kRapidRespawnInterval = 0.75;
constexpr int kRapidRespawnLimit = 5;

// Tabs and Unicode space separators only, so trimming in commit leaves line breaks in place.
bool isHorizontalSpace(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Endings that only mean "nothing more to hear": the assistant domain's codes, and the
// built-in recognizer's "no speech".
bool isBenign(const RecognitionError& error) {
    if (isBenignRecognizerError(error))
        return true;
    return error.domain == QLatin1String("kAFAssistantErrorDomain") &&
           (error.code == 1101 || error.code == 1107 || error.code == 1110);
}

} // namespace

std::shared_ptr<LiveRecognitionSession>
LiveRecognitionSession::create(MainQueue& mainQueue, const Clock& clock,
                               std::shared_ptr<SpeechRecognizer> recognizer, bool onDeviceOnly,
                               Callbacks callbacks) {
    // The constructor is private so that every session is owned by a shared_ptr, which
    // weak_from_this and shared_from_this need.
    return std::shared_ptr<LiveRecognitionSession>(new LiveRecognitionSession(
        mainQueue, clock, std::move(recognizer), onDeviceOnly, std::move(callbacks)));
}

LiveRecognitionSession::LiveRecognitionSession(MainQueue& mainQueue, const Clock& clock,
                                               std::shared_ptr<SpeechRecognizer> recognizer,
                                               bool onDeviceOnly, Callbacks callbacks)
    : mainQueue_(mainQueue)
    , clock_(clock)
    , recognizer_(std::move(recognizer))
    , onDeviceOnly_(onDeviceOnly)
    , callbacks_(std::move(callbacks)) {}

// The timer is cancelled first, so it cannot fire into a session being destroyed. dropTask then
// cancels the task and clears the audio thread's request.
LiveRecognitionSession::~LiveRecognitionSession() {
    rolloverTimer_.cancel();
    dropTask();
}

AudioEngine::Tap LiveRecognitionSession::tap() const {
    // The lambda captures the slot rather than the session, so it stays valid after the session is
    // gone. The request is copied under the lock and appended outside it, so the lock is held only
    // for the copy.
    return [slot = slot_](const AudioBuffer& buffer) {
        std::shared_ptr<RecognitionRequest> request;
        {
            std::lock_guard guard(slot->lock);
            request = slot->request;
        }
        if (request)
            request->append(buffer);
    };
}

void LiveRecognitionSession::spawnTask() {
    if (ending_ || !recognizer_)
        return;
    const double now = clock_.now();
    // The first spawn starts the count at zero. A detected speech event also resets it, so only
    // tasks that end before hearing speech count.
    if (!lastSpawnAt_)
        rapidRespawnCount_ = 0;
    else if (now - *lastSpawnAt_ < kRapidRespawnInterval)
        ++rapidRespawnCount_;
    else
        rapidRespawnCount_ = 0;
    lastSpawnAt_ = now;
    if (rapidRespawnCount_ > kRapidRespawnLimit) {
        reportFailure(QStringLiteral("Speech recognition is repeatedly failing. Check "
                                     "microphone access and try again."));
        return;
    }

    RecognitionRequestOptions options;
    options.shouldReportPartialResults = true;
    options.addsPunctuation = true;
    options.requiresOnDeviceRecognition =
        onDeviceOnly_ && recognizer_->supportsOnDeviceRecognition();
    auto request = recognizer_->makeRequest(options);
    // The old task is moved out before the new one starts, and the tap is switched to the new
    // request at once. Audio from now on reaches only the new task.
    auto oldTask = std::move(task_);
    setRequest(request);
    currentPartial_.clear();

    rolloverTimer_.cancel();
    std::weak_ptr<LiveRecognitionSession> weak = weak_from_this();
    // The timer captures a weak pointer, so a pending rollover neither keeps the session alive nor
    // runs after endAudio or close.
    rolloverTimer_ = mainQueue_.after(kRolloverInterval, [weak] {
        auto self = weak.lock();
        if (!self || self->ending_)
            return;
        self->commit(self->currentPartial_);
        self->reportPartial(self->accumulatedText_);
        self->spawnTask();
    });

    // The session registers itself as a weak delegate, so a running task does not keep the session
    // alive.
    std::weak_ptr<RecognitionTaskDelegate> delegate = weak;
    task_ = recognizer_->startTask(request, delegate);
    if (oldTask) {
        oldTask->cancel();
        // Events are matched by the task's address. Keeping a replaced task alive until
        // the events it queued before its cancellation have run means its address cannot
        // be reused by a later task while those events are still waiting.
        mainQueue_.post([oldTask = std::move(oldTask)] {});
    }
}

// Unlike close, this leaves ending_ unset, so a later spawnTask can resume the chain with the
// words already committed.
void LiveRecognitionSession::suspend() {
    rolloverTimer_.cancel();
    rolloverTimer_ = TimerHandle();
    dropTask();
    currentPartial_.clear();
}

// ending_ stops rollovers and respawns. The request stays in the slot so the running task can
// finish on the audio it already has.
void LiveRecognitionSession::endAudio() {
    ending_ = true;
    rolloverTimer_.cancel();
    rolloverTimer_ = TimerHandle();
    std::shared_ptr<RecognitionRequest> request;
    {
        std::lock_guard guard(slot_->lock);
        request = slot_->request;
    }
    if (request)
        request->endAudio();
}

// closed_ silences the report methods. suspend then drops the task and its unfinished words.
void LiveRecognitionSession::close() {
    ending_ = true;
    closed_ = true;
    suspend();
}

// Joins the two parts with one space, and returns either part alone when the other is empty.
QString LiveRecognitionSession::fullText() const {
    if (accumulatedText_.isEmpty())
        return currentPartial_;
    if (currentPartial_.isEmpty())
        return accumulatedText_;
    return accumulatedText_ + QLatin1Char(' ') + currentPartial_;
}

// Trims horizontal space at both ends and appends the rest after one space. For example,
// committing "  world\t" to "hello" gives "hello world". Text with nothing but such spaces changes
// nothing.
void LiveRecognitionSession::commit(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    if (begin == end)
        return;
    const QString trimmed = text.mid(begin, end - begin);
    accumulatedText_ =
        accumulatedText_.isEmpty() ? trimmed : accumulatedText_ + QLatin1Char(' ') + trimmed;
    currentPartial_.clear();
}

// Commits the current hypothesis, reports the joined text if there is any, and starts the next
// task.
void LiveRecognitionSession::rollover() {
    if (ending_)
        return;
    commit(currentPartial_);
    if (!accumulatedText_.isEmpty())
        reportPartial(accumulatedText_);
    spawnTask();
}

// A non-benign error ends the chain with a failure. Benign endings carry on like a normal rollover
// with a fresh task.
void LiveRecognitionSession::handleUnexpectedEnd(const std::optional<RecognitionError>& error) {
    if (ending_)
        return;
    if (error && !isBenign(*error)) {
        reportFailure(QStringLiteral("Speech recognition: ") + error->localizedDescription);
        return;
    }
    commit(currentPartial_);
    if (!accumulatedText_.isEmpty())
        reportPartial(accumulatedText_);
    rollover();
}

// Moving the task into a posted lambda keeps it alive until the events it already queued have run,
// as spawnTask does for a replaced task.
void LiveRecognitionSession::dropTask() {
    if (task_) {
        task_->cancel();
        mainQueue_.post([task = std::move(task_)] {});
        task_.reset();
    }
    setRequest(nullptr);
}

// The swap happens under the lock that the tap also takes, so the audio thread sees either the old
// request or the new one, never a torn value.
void LiveRecognitionSession::setRequest(std::shared_ptr<RecognitionRequest> request) {
    std::shared_ptr<RecognitionRequest> old;
    {
        std::lock_guard guard(slot_->lock);
        old = std::exchange(slot_->request, std::move(request));
    }
    // `old` is released outside the lock.
}

// Hops an event to the main queue. It runs only if the session still exists and the task is still
// task_, so events of a replaced or dropped task are discarded.
void LiveRecognitionSession::postTaskEvent(RecognitionTask* task,
                                           std::function<void(LiveRecognitionSession&)> event) {
    std::weak_ptr<LiveRecognitionSession> weak = weak_from_this();
    // weak_from_this is already expired while the session is being destroyed, so nothing is posted
    // then.
    if (weak.expired())
        return; // the session is going away
    mainQueue_.post([weak, task, event = std::move(event)] {
        auto self = weak.lock();
        if (self && self->task_ && self->task_.get() == task)
            event(*self);
    });
}

// The callbacks may end the recording and release this session: it is kept alive until
// they return, and nothing is touched after them.
void LiveRecognitionSession::reportPartial(const QString& text) {
    // The caller's own reference may be the one the callback releases. This local reference keeps
    // the session valid until the callback returns.
    auto keep = shared_from_this();
    if (!closed_ && callbacks_.onPartial)
        callbacks_.onPartial(text);
}

void LiveRecognitionSession::reportFailure(const QString& message) {
    auto keep = shared_from_this();
    if (!closed_ && callbacks_.onFailure)
        callbacks_.onFailure(message);
}

void LiveRecognitionSession::reportEnded() {
    auto keep = shared_from_this();
    if (!closed_ && callbacks_.onEnded)
        callbacks_.onEnded();
}

void LiveRecognitionSession::speechRecognitionDidDetectSpeech(RecognitionTask* task) {
    // Hearing speech proves the task works, so the rapid-respawn count starts over.
    postTaskEvent(task, [](LiveRecognitionSession& self) { self.rapidRespawnCount_ = 0; });
}

void LiveRecognitionSession::didHypothesizeTranscription(RecognitionTask* task,
                                                         const QString& formatted) {
    // Each hypothesis replaces the last one rather than adding to it, and the report shows it
    // after the committed words.
    postTaskEvent(task, [formatted](LiveRecognitionSession& self) {
        self.currentPartial_ = formatted;
        self.reportPartial(self.fullText());
    });
}

void LiveRecognitionSession::didFinishRecognition(RecognitionTask* task,
                                                  const QString& bestTranscription) {
    // The final transcription is committed. After endAudio this is where onEnded reports that the
    // last words are in.
    postTaskEvent(task, [bestTranscription](LiveRecognitionSession& self) {
        self.commit(bestTranscription);
        if (self.ending_)
            self.reportEnded();
        else
            self.reportPartial(self.accumulatedText_);
    });
}

// An ended session reports onEnded, a clean end rolls over to a new task, and a failure goes to
// handleUnexpectedEnd with its error.
void LiveRecognitionSession::didFinishSuccessfully(RecognitionTask* task, bool successfully) {
    // The reason is read now, on the recognizer's thread, while the task is still ours.
    std::optional<RecognitionError> error = successfully ? std::nullopt : task->error();
    postTaskEvent(task, [successfully, error](LiveRecognitionSession& self) {
        if (self.ending_)
            self.reportEnded();
        else if (successfully)
            self.rollover();
        else
            self.handleUnexpectedEnd(error);
    });
}

} // namespace quorvane
