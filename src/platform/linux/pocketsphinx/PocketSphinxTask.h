#pragma once

#include "platform/RecognitionErrorCodes.h"
#include "platform/SpeechRecognizer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct ps_decoder_s;
typedef struct ps_decoder_s ps_decoder_t;

namespace quorvane {

class PocketSphinxDecoder;
class PocketSphinxLibrary;
class PocketSphinxRequest;

// One recognition on a worker thread of its own. It waits for the shared decoder, then
// decodes the request's audio as it arrives and reports to the delegate from that thread:
// speech detected, every changed partial hypothesis, and at the end the final text followed
// by a successful finish. The task ends when the audio ends, or by itself when the decoder
// closes an utterance with words in it at a long pause. Failures end it unsuccessfully with
// an error in kRecognizerErrorDomain; audio that ends without any words gives the benign
// noSpeech.
// Delegate methods must not wait for the thread that calls cancel().
class PocketSphinxTask final : public RecognitionTask,
                               public std::enable_shared_from_this<PocketSphinxTask> {
public:
    // A null request makes a task that fails with requestUnusable.
    PocketSphinxTask(std::shared_ptr<PocketSphinxDecoder> decoder,
                     std::shared_ptr<PocketSphinxRequest> request,
                     std::weak_ptr<RecognitionTaskDelegate> delegate);
    ~PocketSphinxTask() override;

    // Starts the worker; call once, right after construction.
    void start();

    void cancel() override;
    std::optional<RecognitionError> error() const override;
    double decodedSeconds() const override;

private:
    void run();
    void decode(ps_decoder_t* ps);
    void reportHypothesis(ps_decoder_t* ps);
    // Reports the closed utterance's text as the final one; false when it has no words.
    bool finishWithText(ps_decoder_t* ps);
    void fail(RecognizerErrorCode code, const QString& description);
    // Calls the delegate unless the task was cancelled; false once cancelled.
    template <typename Call> bool report(Call&& call);
    bool stopRequested() const { return cancelled_.load(); }

    const std::shared_ptr<PocketSphinxDecoder> decoder_;
    const std::shared_ptr<PocketSphinxRequest> request_;
    const std::weak_ptr<RecognitionTaskDelegate> delegate_;
    std::atomic<bool> cancelled_{false};
    std::atomic<long long> decodedSamples_{0};    // at the decoder's rate
    const PocketSphinxLibrary* sphinx_ = nullptr; // worker only, while it holds the decoder
    bool speechReported_ = false;                 // worker only
    std::string lastHypothesis_;                  // worker only
    std::mutex reportMutex_;                      // held through every delegate call
    mutable std::mutex errorMutex_;
    std::optional<RecognitionError> error_;
    std::thread worker_;
};

} // namespace quorvane
