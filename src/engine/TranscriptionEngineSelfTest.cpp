// The model self-test: permissions and recognizer support for live models, a spoken
// test phrase through the runtime for local models.
#include "engine/TranscriptionEngine.h"

#include "engine/AccessCheck.h"

namespace quorvane {
namespace {

// Builds the unsuccessful result that every refusal path hands to the completion.
ModelTestResult failed(const QString& message) {
    return {false, message};
}

} // namespace

void TranscriptionEngine::testModel(const STTModel& model, TestCompletion completion) {
    // Off the main thread the call is posted again, holding a strong reference so the engine lives
    // until it runs where phase_ and the dependencies are read.
    if (!deps_.mainQueue.isMainThread()) {
        deps_.mainQueue.post(
            [self = shared_from_this(), model, completion = std::move(completion)] {
                self->testModel(model, completion);
            });
        return;
    }
    // An empty completion becomes a no-op, so every later path may call it unchecked.
    if (!completion)
        completion = [](const ModelTestResult&) {};
    // A test only runs while idle; during dictation the completion gets a failure at once.
    if (phase_ != Phase::idle) {
        completion(failed(QStringLiteral("Stop dictation before testing a model.")));
        return;
    }
    std::weak_ptr<TranscriptionEngine> weak = weak_from_this();
    if (model.engine() == STTEngine::appleSpeech) {
        // Live models: the recognizer self-test runs only after the access check passes, and no
        // completion is called once the engine is gone.
        checkAccess(
            deps_.authorization, deps_.mainQueue, AccessNeeded::microphoneAndSpeech,
            [weak] { return !weak.expired(); },
            [weak, model, completion](const std::optional<QString>& refusal) {
                auto self = weak.lock();
                if (!self)
                    return;
                if (refusal)
                    completion(failed(*refusal));
                else
                    completion(recognizerSelfTest(model, self->deps_.recognizers));
            });
        return;
    }
    std::shared_ptr<LocalTranscription> transcription = deps_.localTranscription;
    // Local models: the runtime self-test runs inside the background job, and the completion is
    // called from there, not posted to the main queue.
    background_.start([weak, transcription, model,
                       completion = std::move(completion)](const ProcessCancellation& cancel) {
        // An engine already released skips the test entirely.
        if (weak.expired())
            return;
        const LocalTranscriptionResult result = transcription->runSelfTest(model, &cancel);
        if (weak.expired())
            return; // released during the test: no completion
        if (result.text && !result.errorMessage)
            completion({true, *result.text});
        else
            completion(failed(result.errorMessage.value_or(
                model.shortName() + QStringLiteral(" test returned no result."))));
    });
}

} // namespace quorvane
