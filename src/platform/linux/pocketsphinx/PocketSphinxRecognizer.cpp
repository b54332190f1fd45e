/*
 * Adapts the shared decoder to the SpeechRecognizer interface. makeRequest starts the model
 * loading early and returns a PocketSphinxRequest. startTask binds such a request to a new
 * PocketSphinxTask and starts that task's worker before returning it.
 */
#include "platform/linux/pocketsphinx/PocketSphinxRecognizer.h"

#include "platform/linux/pocketsphinx/PocketSphinxDecoder.h"
#include "platform/linux/pocketsphinx/PocketSphinxRequest.h"
#include "platform/linux/pocketsphinx/PocketSphinxTask.h"

namespace quorvane {

PocketSphinxRecognizer::PocketSphinxRecognizer(std::shared_ptr<PocketSphinxDecoder> decoder)
    : decoder_(std::move(decoder)) {}

bool PocketSphinxRecognizer::supportsOnDeviceRecognition() const {
    // Both answers reflect only whether the model files are present.
    return decoder_->isInstalled();
}

bool PocketSphinxRecognizer::isAvailable() const {
    return decoder_->isInstalled();
}

std::shared_ptr<RecognitionRequest>
PocketSphinxRecognizer::makeRequest(const RecognitionRequestOptions& options) {
    decoder_->preload(); // a task follows; the model loads while audio gathers
    return std::make_shared<PocketSphinxRequest>(options);
}

std::shared_ptr<RecognitionTask>
PocketSphinxRecognizer::startTask(std::shared_ptr<RecognitionRequest> request,
                                  std::weak_ptr<RecognitionTaskDelegate> delegate) {
    // A request of another type casts to null, and so does one that is already claimed. The task
    // is still made and started, and its run then reports requestUnusable.
    auto ours = std::dynamic_pointer_cast<PocketSphinxRequest>(request);
    if (ours && !ours->claim())
        ours = nullptr;
    auto task = std::make_shared<PocketSphinxTask>(decoder_, std::move(ours), std::move(delegate));
    task->start();
    return task;
}

} // namespace quorvane
