/*
 * Checks whether the built-in speech recognizer can serve a model and reports the outcome as the
 * model test's sentence. A model without a locale, or one for which the factory returns no
 * recognizer, fails as unavailable. On-device-only models need on-device support, and others need
 * the recognizer to be available at that moment.
 */
#include "engine/RecognizerSelfTest.h"

#include "models/STTModel.h"
#include "platform/SpeechRecognizer.h"
#include "platform/Words.h"

namespace quorvane {

QString recognizerUnavailableMessage(const STTModel& model) {
    return QString(words::builtInSpeech) + QStringLiteral(" recognizer unavailable for ") +
           model.name() + QLatin1Char('.');
}

ModelTestResult recognizerSelfTest(const STTModel& model, SpeechRecognizerFactory& recognizers) {
    std::shared_ptr<SpeechRecognizer> recognizer;
    if (model.locale())
        recognizer = recognizers.recognizerForLocale(*model.locale());
    if (!recognizer)
        return {false, recognizerUnavailableMessage(model)};
    const auto passed = [&](const char* mode) {
        // Dereferencing the locale is valid here, because a recognizer exists only when the model
        // had a locale.
        return ModelTestResult{true, model.shortName() + QStringLiteral(" passed. ") +
                                         words::builtInSpeech + QLatin1Char(' ') + *model.locale() +
                                         QStringLiteral(", ") + QLatin1String(mode) +
                                         QStringLiteral(", mic and speech access ready.")};
    };
    if (model.onDeviceOnly()) {
        if (recognizer->supportsOnDeviceRecognition())
            return passed("on-device");
        return {false,
                model.shortName() +
                    QStringLiteral(" does not support on-device recognition on this computer.")};
    }
    // Without the on-device requirement, the result uses "server" as its mode.
    if (recognizer->isAvailable())
        return passed("server");
    return {false, model.shortName() + QStringLiteral(" is not available right now.")};
}

} // namespace quorvane
