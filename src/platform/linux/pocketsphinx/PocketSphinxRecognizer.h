#pragma once

#include "platform/SpeechRecognizer.h"

namespace quorvane {

class PocketSphinxDecoder;

// A US English recognizer on PocketSphinx. Its tasks share one decoder and decode one at a
// time: a new task waits until the one before it ends or is cancelled.
class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    explicit PocketSphinxRecognizer(std::shared_ptr<PocketSphinxDecoder> decoder);

    // Decoding always runs on this machine; both are false when the model is missing.
    bool supportsOnDeviceRecognition() const override;
    bool isAvailable() const override;
    std::shared_ptr<RecognitionRequest>
    makeRequest(const RecognitionRequestOptions& options) override;
    // A request not made by makeRequest(), or already given to a task, gives a task that
    // fails with requestUnusable.
    std::shared_ptr<RecognitionTask>
    startTask(std::shared_ptr<RecognitionRequest> request,
              std::weak_ptr<RecognitionTaskDelegate> delegate) override;

private:
    std::shared_ptr<PocketSphinxDecoder> decoder_;
};

} // namespace quorvane
