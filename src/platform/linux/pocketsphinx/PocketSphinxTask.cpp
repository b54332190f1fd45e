/*
 * Runs one recognition on a worker thread. run() checks the request, waits for a lease on the
 * shared decoder and loads the model. decode() then takes batches of audio from the request,
 * resamples them to 16-bit PCM, feeds them to PocketSphinx in pieces and reports progress. Every
 * delegate call goes through report(), which holds reportMutex_ and refuses calls once cancelled_
 * is set. cancel() wakes both places the worker can block. The worker holds a shared pointer to
 * the task, so the task lives until run() returns.
 */
#include "platform/linux/pocketsphinx/PocketSphinxTask.h"

#include "platform/linux/pocketsphinx/PocketSphinxDecoder.h"
#include "platform/linux/pocketsphinx/PocketSphinxLibrary.h"
#include "platform/linux/pocketsphinx/PocketSphinxRequest.h"
#include "platform/linux/pocketsphinx/Resampler.h"

namespace quorvane {
namespace {

// Audio is fed in pieces of 128 ms so the end of an utterance is noticed where it happens.
constexpr size_t kPieceSamples = 2048;
// While the decoder catches up on a backlog, it still reports its hypothesis every second.
constexpr size_t kPiecesPerHypothesis = 8;

} // namespace

PocketSphinxTask::PocketSphinxTask(std::shared_ptr<PocketSphinxDecoder> decoder,
                                   std::shared_ptr<PocketSphinxRequest> request,
                                   std::weak_ptr<RecognitionTaskDelegate> delegate)
    : decoder_(std::move(decoder))
    , request_(std::move(request))
    , delegate_(std::move(delegate)) {}

PocketSphinxTask::~PocketSphinxTask() {
    // A task whose worker never started has nothing to join.
    if (!worker_.joinable())
        return;
    // The worker keeps the task alive, so the last owner is usually the worker itself.
    if (worker_.get_id() == std::this_thread::get_id())
        worker_.detach();
    else
        worker_.join();
}

void PocketSphinxTask::start() {
    // shared_from_this requires the task to be owned by a shared_ptr already, as startTask's
    // make_shared ensures.
    worker_ = std::thread([self = shared_from_this()] { self->run(); });
}

void PocketSphinxTask::cancel() {
    // The flag is set first, so report() refuses calls from here on.
    cancelled_ = true;
    if (request_)
        request_->wake();
    decoder_->wake();
    // A delegate call in progress ends before we return, and none starts afterwards. From
    // inside a delegate call (on the worker) the flag alone is enough.
    if (worker_.get_id() != std::this_thread::get_id()) {
        // Locking on the worker itself would deadlock, because reportMutex_ is already held inside
        // a delegate call there.
        reportMutex_.lock();
        reportMutex_.unlock();
    }
}

std::optional<RecognitionError> PocketSphinxTask::error() const {
    std::lock_guard guard(errorMutex_);
    return error_;
}

double PocketSphinxTask::decodedSeconds() const {
    // Counts resampled samples, so dividing by the output rate gives seconds of audio fed to the
    // decoder.
    return static_cast<double>(decodedSamples_.load()) / Resampler::kOutputRate;
}

template <typename Call> bool PocketSphinxTask::report(Call&& call) {
    std::lock_guard guard(reportMutex_);
    // Returns false only when cancelled; a delegate that is gone still counts as reported.
    if (cancelled_)
        return false;
    if (auto delegate = delegate_.lock())
        call(*delegate);
    return true;
}

void PocketSphinxTask::fail(RecognizerErrorCode code, const QString& description) {
    {
        // The error is stored before the report, so a delegate calling error() inside
        // didFinishSuccessfully(false) sees it.
        std::lock_guard guard(errorMutex_);
        error_ = RecognitionError{QString::fromLatin1(kRecognizerErrorDomain),
                                  static_cast<int>(code), description};
    }
    report([this](RecognitionTaskDelegate& d) { d.didFinishSuccessfully(this, false); });
}

void PocketSphinxTask::run() {
    if (!request_) {
        fail(RecognizerErrorCode::requestUnusable,
             QStringLiteral("The recognition request belongs to another recognizer or task."));
        return;
    }
    // Closes the request on every return below, so audio appended after the task ends is dropped.
    struct CloseRequest {
        PocketSphinxRequest& request;
        ~CloseRequest() { request.close(); }
    } closeRequestAtTheEnd{*request_};
    // Blocks while another task holds the decoder.
    PocketSphinxDecoder::Lease lease(*decoder_, [this] { return stopRequested(); });
    if (!lease)
        return; // cancelled while another task had the decoder
    QString why;
    ps_decoder_t* ps = lease.decoder(&why);
    // A cancel during loading ends the task without any report.
    if (stopRequested())
        return;
    if (!ps) {
        fail(RecognizerErrorCode::modelUnavailable, why);
        return;
    }
    // sphinx_ is set only while decode() runs.
    sphinx_ = &lease.library();
    decode(ps);
    sphinx_ = nullptr;
}

void PocketSphinxTask::decode(ps_decoder_t* ps) {
    if (sphinx_->startUtterance(ps) < 0) {
        fail(RecognizerErrorCode::decoderFailed,
             QStringLiteral("The speech decoder could not start an utterance."));
        return;
    }
    Resampler resampler;
    std::vector<int16_t> pcm;
    bool utteranceHasSpeech = false;
    for (;;) {
        // Blocks until audio is queued, the audio ends or a stop is requested.
        PocketSphinxRequest::Batch batch = request_->take([this] { return stopRequested(); });
        if (stopRequested()) {
            sphinx_->endUtterance(ps);
            return;
        }
        pcm.clear();
        QString why;
        for (const PocketSphinxRequest::Chunk& chunk : batch.chunks) {
            // The whole batch is converted before any of it is fed; a failure ends the open
            // utterance first.
            if (!resampler.convert(chunk.view(), pcm, &why)) {
                sphinx_->endUtterance(ps);
                fail(RecognizerErrorCode::audioUnconvertible, why);
                return;
            }
        }
        // Flushing only at the end outputs whatever the resampler still holds.
        if (batch.ended)
            resampler.flush(pcm);

        size_t piecesSinceHypothesis = 0;
        for (size_t offset = 0; offset < pcm.size(); offset += kPieceSamples) {
            // For example, 5000 samples are fed as pieces of 2048, 2048 and 904.
            const size_t count = std::min(kPieceSamples, pcm.size() - offset);
            if (sphinx_->processRaw(ps, pcm.data() + offset, count, FALSE, FALSE) < 0) {
                sphinx_->endUtterance(ps);
                fail(RecognizerErrorCode::decoderFailed,
                     QStringLiteral("The speech decoder rejected the audio."));
                return;
            }
            decodedSamples_ += static_cast<long long>(count);
            if (stopRequested()) {
                sphinx_->endUtterance(ps);
                return;
            }
            const bool inSpeech = sphinx_->inSpeech(ps) != 0;
            if (inSpeech && !utteranceHasSpeech) {
                utteranceHasSpeech = true;
                // speechReported_ lets the delegate hear of speech once per task, although
                // utteranceHasSpeech resets with each utterance.
                if (!speechReported_) {
                    speechReported_ = true;
                    report([this](RecognitionTaskDelegate& d) {
                        d.speechRecognitionDidDetectSpeech(this);
                    });
                }
            }
            if (utteranceHasSpeech && !inSpeech) {
                // A long pause closed the utterance: words end the task; noise alone does
                // not, the decoder just listens on.
                if (sphinx_->endUtterance(ps) < 0) {
                    fail(RecognizerErrorCode::decoderFailed,
                         QStringLiteral("The speech decoder could not finish the utterance."));
                    return;
                }
                // Text ends the task; an utterance with an empty hypothesis falls through and a
                // new one starts.
                if (finishWithText(ps))
                    return;
                utteranceHasSpeech = false;
                if (sphinx_->startUtterance(ps) < 0) {
                    fail(RecognizerErrorCode::decoderFailed,
                         QStringLiteral("The speech decoder could not start an utterance."));
                    return;
                }
            }
            // For example, 20 pieces give hypotheses after pieces 8 and 16, and the remaining 4
            // get one after the loop.
            if (++piecesSinceHypothesis == kPiecesPerHypothesis) {
                piecesSinceHypothesis = 0;
                reportHypothesis(ps);
            }
        }
        if (piecesSinceHypothesis > 0)
            reportHypothesis(ps);

        if (batch.ended) {
            if (sphinx_->endUtterance(ps) < 0) {
                fail(RecognizerErrorCode::decoderFailed,
                     QStringLiteral("The speech decoder could not finish the utterance."));
                return;
            }
            // At the end of the audio, an empty final hypothesis becomes noSpeech.
            if (!finishWithText(ps))
                fail(RecognizerErrorCode::noSpeech, QStringLiteral("No speech detected."));
            return;
        }
    }
}

void PocketSphinxTask::reportHypothesis(ps_decoder_t* ps) {
    if (!request_->options.shouldReportPartialResults)
        return;
    const char* hypothesis = sphinx_->hypothesis(ps, nullptr);
    // Null, empty or unchanged hypotheses are not reported again.
    if (!hypothesis || !*hypothesis || lastHypothesis_ == hypothesis)
        return;
    lastHypothesis_ = hypothesis;
    const QString text = QString::fromStdString(lastHypothesis_);
    report(
        [this, &text](RecognitionTaskDelegate& d) { d.didHypothesizeTranscription(this, text); });
}

bool PocketSphinxTask::finishWithText(ps_decoder_t* ps) {
    const char* hypothesis = sphinx_->hypothesis(ps, nullptr);
    if (!hypothesis || !*hypothesis)
        return false;
    const QString text = QString::fromUtf8(hypothesis);
    // didFinishSuccessfully follows only if the text was reported. The task ends on true even when
    // cancelled.
    if (report([this, &text](RecognitionTaskDelegate& d) { d.didFinishRecognition(this, text); }))
        report([this](RecognitionTaskDelegate& d) { d.didFinishSuccessfully(this, true); });
    return true;
}

} // namespace quorvane
