#pragma once

#include <QString>
#include <optional>

namespace quorvane {

class STTModel;
class SpeechRecognizerFactory;
enum class AuthorizationStatus;

// The outcome of a model self-test: passed with a success sentence, or the error message.
struct ModelTestResult {
    bool passed = false;
    QString message;
};

// The permission part of a live model's self-test: the failure a settled status ends it
// with, or none for authorized and for notDetermined (the caller asks the user first).
std::optional<ModelTestResult> microphoneSelfTestFailure(AuthorizationStatus status);
std::optional<ModelTestResult> speechSelfTestFailure(AuthorizationStatus status);

// The recognizer part of a live model's self-test, once permissions are settled: a
// recognizer made for the test (not the engine's own) must exist for the model's locale
// and support on-device recognition, or be available for server recognition.
ModelTestResult recognizerSelfTest(const STTModel& model, SpeechRecognizerFactory& recognizers);

} // namespace quorvane
