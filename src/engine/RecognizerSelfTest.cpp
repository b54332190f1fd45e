#include "engine/RecognizerSelfTest.h"

#include "models/STTModel.h"
#include "platform/Authorization.h"
#include "platform/SpeechRecognizer.h"

namespace quorvane {

std::optional<ModelTestResult> microphoneSelfTestFailure(AuthorizationStatus status) {
    switch (status) {
    case AuthorizationStatus::authorized:
    case AuthorizationStatus::notDetermined:
        return std::nullopt;
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied:
        return ModelTestResult{
            false,
            QStringLiteral("Microphone access is not granted. Enable it in System Settings.")};
    case AuthorizationStatus::unknown:
        break;
    }
    return ModelTestResult{false, QStringLiteral("Microphone access is unavailable on this Mac.")};
}

std::optional<ModelTestResult> speechSelfTestFailure(AuthorizationStatus status) {
    switch (status) {
    case AuthorizationStatus::authorized:
    case AuthorizationStatus::notDetermined:
        return std::nullopt;
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied:
        return ModelTestResult{false, QStringLiteral("Speech Recognition access is not granted. "
                                                     "Enable it in System Settings.")};
    case AuthorizationStatus::unknown:
        break;
    }
    return ModelTestResult{false, QStringLiteral("Speech Recognition is unavailable on this Mac.")};
}

ModelTestResult recognizerSelfTest(const STTModel& model, SpeechRecognizerFactory& recognizers) {
    std::shared_ptr<SpeechRecognizer> recognizer;
    if (model.locale())
        recognizer = recognizers.recognizerForLocale(*model.locale());
    if (!recognizer)
        return {false, QStringLiteral("Apple Speech recognizer unavailable for ") + model.name() +
                           QLatin1Char('.')};
    const auto passed = [&](const char* mode) {
        return ModelTestResult{true, model.shortName() + QStringLiteral(" passed. Apple Speech ") +
                                         *model.locale() + QStringLiteral(", ") +
                                         QLatin1String(mode) +
                                         QStringLiteral(", mic and speech access ready.")};
    };
    if (model.onDeviceOnly()) {
        if (recognizer->supportsOnDeviceRecognition())
            return passed("on-device");
        return {false, model.shortName() +
                           QStringLiteral(" does not support on-device recognition on this Mac.")};
    }
    if (recognizer->isAvailable())
        return passed("server");
    return {false, model.shortName() + QStringLiteral(" is not available right now.")};
}

} // namespace quorvane
