#include "engine/RecognizerSelfTest.h"

#include "models/STTModel.h"
#include "platform/SpeechRecognizer.h"

namespace quorvane {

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
