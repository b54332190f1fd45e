/*
 * Transcribes a recorded file with a platform speech recognizer by replaying it as if it were live
 * audio. recognizeFile opens the file with libsndfile and calls recognizeFrom in a loop. Each call
 * seeks to a frame position, starts one recognition task and feeds it float blocks, pausing
 * whenever the audio fed is more than leadSeconds ahead of what the task reports as decoded.
 * FileTaskDelegate collects the task's reports under a mutex so the reading thread can wait on
 * them. When a task stops well short of the audio it was fed, the next call starts at the frame
 * where it stopped, and the trimmed texts are joined.
 */
#include "engine/FileRecognizer.h"

#include "engine/AudioConverter.h"
#include "engine/TranscriptionError.h"
#include "platform/RecognitionErrorCodes.h"
#include "platform/SpeechRecognizer.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sndfile.h>
#include <vector>

namespace quorvane {
namespace {

// Frames per read. The block buffer holds this many frames times the channel count, so stereo
// reads 8192 floats at a time.
constexpr sf_count_t kBlockFrames = 4096;
// How long to sleep while the feed is too far ahead. Waiting on the delegate instead of sleeping
// lets a task that finishes meanwhile end the wait early.
constexpr auto kLeadPoll = std::chrono::milliseconds(10);
// A task that decoded all but this much of its audio has heard the whole of it.
constexpr double kEndTolerance = 0.05;

// A unique_ptr does not call its deleter on null, so sf_close only ever sees a file that sf_open
// actually opened.
struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// What one task reports, collected for the reading thread.
class FileTaskDelegate final : public RecognitionTaskDelegate {
public:
    // Speech detection carries nothing the reading thread needs.
    void speechRecognitionDidDetectSpeech(RecognitionTask*) override {}
    void didHypothesizeTranscription(RecognitionTask*, const QString& formatted) override {
        std::lock_guard guard(mutex_);
        hypothesis_ = formatted;
    }
    void didFinishRecognition(RecognitionTask*, const QString& bestTranscription) override {
        std::lock_guard guard(mutex_);
        final_ = bestTranscription;
    }
    // Only this report sets finished_, so waitFinished stays false until the task has ended,
    // whatever came before.
    void didFinishSuccessfully(RecognitionTask*, bool successfully) override {
        std::lock_guard guard(mutex_);
        finished_ = true;
        succeeded_ = successfully;
        changed_.notify_all();
    }

    // Waits up to `timeout` for the task to finish; true once it has.
    template <typename Duration> bool waitFinished(Duration timeout) {
        // With the predicate, wait_for returns the flag itself, so a zero timeout is a plain poll
        // and spurious wakeups cannot give a false true.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return finished_; });
    }
    bool succeeded() const {
        std::lock_guard guard(mutex_);
        return succeeded_;
    }
    // The final recognition, or failing that the last hypothesis.
    QString text() const {
        std::lock_guard guard(mutex_);
        return final_.value_or(hypothesis_);
    }

private:
    // One lock guards every field, since the task reports from its own thread while recognizeFrom
    // reads on the caller's.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    bool succeeded_ = false;
    QString hypothesis_;
    std::optional<QString> final_;
};

// One task over the file from `start` on.
struct TaskRun {
    QString text;
    // Both values are seconds counted from the task's start frame. Their difference is how much
    // fed audio the task has not yet heard.
    double decodedSeconds = 0; // from `start`
    double fedSeconds = 0;     // from `start`
};

// With a null file, sf_strerror reports the error of the most recent failed sf_open, which is how
// recognizeFile words an open failure.
QString fileError(SNDFILE* file) {
    return QString::fromLocal8Bit(sf_strerror(file));
}

// Runs one task from frame start. The caller reuses the same open file for every task, so the seek
// here decides where each task begins.
TaskRun recognizeFrom(SpeechRecognizer& recognizer, const STTModel& model, SNDFILE* file,
                      const SF_INFO& info, sf_count_t start) {
    if (sf_seek(file, start, SEEK_SET) < 0)
        throw TranscriptionError(fileError(file));
    RecognitionRequestOptions options;
    options.requiresOnDeviceRecognition =
        model.onDeviceOnly() && recognizer.supportsOnDeviceRecognition();
    const std::shared_ptr<RecognitionRequest> request = recognizer.makeRequest(options);
    const auto delegate = std::make_shared<FileTaskDelegate>();
    const std::shared_ptr<RecognitionTask> task = recognizer.startTask(request, delegate);
    // Whatever way we leave, the task stops and reports no more.
    struct CancelTask {
        RecognitionTask& task;
        ~CancelTask() { task.cancel(); }
    } cancelAtTheEnd{*task};

    const AudioFormat format{static_cast<double>(info.samplerate), info.channels};
    std::vector<float> block(static_cast<size_t>(kBlockFrames * info.channels));
    TaskRun run;
    bool audioEnded = false;
    // Each pass polls with a zero wait, so a task that ends by itself at a pause stops the feed.
    // The rest of the file is then left for the next task.
    while (!delegate->waitFinished(std::chrono::seconds(0))) {
        // For example, with 5.2 s fed and 0.1 s decoded the gap is 5.1 s, more than 5, so the loop
        // waits 10 ms and checks again instead of reading.
        if (run.fedSeconds - task->decodedSeconds() > FileRecognizer::leadSeconds) {
            delegate->waitFinished(kLeadPoll);
            continue;
        }
        const sf_count_t frames = sf_readf_float(file, block.data(), kBlockFrames);
        // A read of zero frames is either the end of the file or a failure. sf_error tells the two
        // apart, and only the end of the file ends the audio.
        if (frames <= 0) {
            if (sf_error(file) != SF_ERR_NO_ERROR)
                throw TranscriptionError(fileError(file));
            request->endAudio();
            audioEnded = true;
            break;
        }
        request->append(AudioBuffer{
            std::span<const float>(block.data(), static_cast<size_t>(frames * info.channels)),
            format});
        // For example, 4096 frames at 16000 Hz add 0.256 s.
        run.fedSeconds += static_cast<double>(frames) / info.samplerate;
    }
    // Only a task whose audio has ended is given the full timeout. If the loop left because the
    // task finished, the zero wait simply confirms it.
    const bool finished = delegate->waitFinished(
        std::chrono::duration<double>(audioEnded ? FileRecognizer::finishTimeoutSeconds : 0));
    run.text = delegate->text();
    run.decodedSeconds = task->decodedSeconds();
    // A failure the recognizer marks as benign keeps whatever text the task produced; only other
    // failures throw.
    if (finished && !delegate->succeeded()) {
        const std::optional<RecognitionError> error = task->error();
        if (error && !isBenignRecognizerError(*error))
            throw TranscriptionError(QStringLiteral("Speech recognition: ") +
                                     error->localizedDescription);
    }
    // Setting decoded equal to fed makes the gap zero, so recognizeFile stops instead of starting
    // another task.
    if (!finished)
        run.decodedSeconds = run.fedSeconds; // gave up waiting: nothing is left to resume
    return run;
}

} // namespace

FileRecognizer::FileRecognizer(SpeechRecognizerFactory& recognizers)
    : recognizers_(recognizers) {}

// The recognizer is looked up once and reused for every task over the file.
QString FileRecognizer::recognizeFile(const QString& path, const STTModel& model) {
    // A model without a locale gets no recognizer and takes the same error path as an unserved
    // locale.
    const std::shared_ptr<SpeechRecognizer> recognizer =
        model.locale() ? recognizers_.recognizerForLocale(*model.locale()) : nullptr;
    if (!recognizer)
        throw TranscriptionError(QStringLiteral("Speech recognizer unavailable for ") +
                                 model.name());
    SF_INFO info{};
    // encodeName gives the file-system encoding of the path that sf_open needs.
    const SndFile file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file)
        throw TranscriptionError(fileError(nullptr));
    if (info.channels <= 0)
        throw TranscriptionError(path + QStringLiteral(" has no audio."));
    // Uses the same rate bounds as conversion, so both ways of reading a file refuse the same
    // rates.
    AudioConverter::checkSampleRate(info.samplerate);

    QStringList texts;
    sf_count_t position = 0;
    for (;;) {
        const TaskRun run = recognizeFrom(*recognizer, model, file.get(), info, position);
        const QString text = run.text.trimmed();
        if (!text.isEmpty())
            texts << text;
        // A task that stopped short of the audio it was given ended at a pause: the rest
        // goes to a new task, from where this one stopped.
        if (run.fedSeconds - run.decodedSeconds <= kEndTolerance)
            break;
        // Continuing the example at 16000 Hz, 7.3 s rounds to 116800 frames, which are added to
        // the current position.
        const auto decodedFrames =
            static_cast<sf_count_t>(std::llround(run.decodedSeconds * info.samplerate));
        // Advancing at least one frame means a task that decoded nothing still moves the next
        // start forward, so the loop cannot restart at the same frame for ever.
        position += std::max<sf_count_t>(decodedFrames, 1);
    }
    return texts.join(QLatin1Char(' '));
}

} // namespace quorvane
