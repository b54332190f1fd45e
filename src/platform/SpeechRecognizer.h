#pragma once

#include <QString>
#include <memory>

namespace quorvane {

// A speech recognizer for one locale.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    // True when recognition can run entirely on this device; never fails.
    virtual bool supportsOnDeviceRecognition() const = 0;
    // True when the recognizer can be used right now; never fails.
    virtual bool isAvailable() const = 0;
};

// Makes speech recognizers.
class SpeechRecognizerFactory {
public:
    virtual ~SpeechRecognizerFactory() = default;

    // A recognizer for the locale ("en-US"); null when no recognizer supports it.
    virtual std::shared_ptr<SpeechRecognizer> recognizerForLocale(const QString& locale) = 0;
};

} // namespace quorvane
