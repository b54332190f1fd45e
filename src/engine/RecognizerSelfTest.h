#pragma once

#include <QString>

namespace quorvane {

class STTModel;
class SpeechRecognizerFactory;

// The outcome of a model self-test: passed with a success sentence, or the error message.
struct ModelTestResult {
    bool passed = false;
    QString message;
};

// The recognizer part of a live model's self-test, once permissions are settled: a
// recognizer made for the test (not the engine's own) must exist for the model's locale
// and support on-device recognition, or be available for server recognition.
// "Built-in Speech recognizer unavailable for NAME.": no recognizer for the model's locale.
QString recognizerUnavailableMessage(const STTModel& model);

ModelTestResult recognizerSelfTest(const STTModel& model, SpeechRecognizerFactory& recognizers);

} // namespace quorvane
