// The model self-test: permissions and recognizer support for live models, a spoken
// test phrase through the runtime for local models.
#include "engine/TranscriptionEngine.h"

#include "platform/Authorization.h"

namespace quorvane {
namespace {

ModelTestResult failed(const QString& message) {
    return {false, message};
}

} // namespace

void TranscriptionEngine::testModel(const STTModel& model, TestCompletion completion) {
    if (!deps_.mainQueue.isMainThread()) {
        deps_.mainQueue.post(
            [self = shared_from_this(), model, completion = std::move(completion)] {
                self->testModel(model, completion);
            });
        return;
    }
    if (!completion)
        completion = [](const ModelTestResult&) {};
    if (sessionActive_ || isStarting_ || isStopping_) {
        completion(failed(QStringLiteral("Stop dictation before testing a model.")));
        return;
    }
    if (model.engine() == STTEngine::appleSpeech) {
        testAppleSpeechModel(model, std::move(completion));
        return;
    }
    std::weak_ptr<TranscriptionEngine> weak = weakSelf();
    std::shared_ptr<LocalTranscription> transcription = deps_.localTranscription;
    background_.start([weak, transcription, model,
                       completion = std::move(completion)](const ProcessCancellation& cancel) {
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

void TranscriptionEngine::testAppleSpeechModel(const STTModel& model, TestCompletion completion) {
    const AuthorizationStatus microphone = deps_.authorization.microphoneStatus();
    if (const auto failure = microphoneSelfTestFailure(microphone)) {
        completion(*failure);
        return;
    }
    if (microphone == AuthorizationStatus::notDetermined) {
        deps_.authorization.requestMicrophoneAccess(answeredOnMain<bool>(
            [model, completion = std::move(completion)](TranscriptionEngine& self, bool granted) {
                if (granted)
                    self.testAppleSpeechModel(model, completion);
                else
                    completion(
                        failed(QStringLiteral("Microphone access is required for dictation.")));
            }));
        return;
    }

    const AuthorizationStatus speech = deps_.authorization.speechRecognitionStatus();
    if (const auto failure = speechSelfTestFailure(speech)) {
        completion(*failure);
        return;
    }
    if (speech == AuthorizationStatus::notDetermined) {
        deps_.authorization.requestSpeechRecognitionAuthorization(
            answeredOnMain<AuthorizationStatus>(
                [model, completion = std::move(completion)](TranscriptionEngine& self,
                                                            AuthorizationStatus status) {
                    if (status == AuthorizationStatus::authorized)
                        self.testAppleSpeechModel(model, completion);
                    else
                        completion(failed(QStringLiteral(
                            "Speech Recognition access is required for dictation.")));
                }));
        return;
    }
    testRecognizer(model, completion);
}

void TranscriptionEngine::testRecognizer(const STTModel& model, const TestCompletion& completion) {
    completion(recognizerSelfTest(model, deps_.recognizers));
}

} // namespace quorvane
