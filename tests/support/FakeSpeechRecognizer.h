#pragma once

#include "platform/SpeechRecognizer.h"

#include <QMap>
#include <mutex>

namespace quorvane::test {

// A recognizer whose answers the test sets.
class FakeSpeechRecognizer : public SpeechRecognizer {
public:
    bool supportsOnDeviceRecognition() const override { return onDevice; }
    bool isAvailable() const override { return available; }

    bool onDevice = true;
    bool available = true;
};

// Gives out the recognizers registered per locale; none for other locales.
class FakeSpeechRecognizerFactory : public SpeechRecognizerFactory {
public:
    std::shared_ptr<SpeechRecognizer> recognizerForLocale(const QString& locale) override {
        std::lock_guard guard(mutex_);
        ++created;
        return recognizers.value(locale);
    }
    // Registers (and returns) a recognizer for locale.
    std::shared_ptr<FakeSpeechRecognizer> add(const QString& locale, bool onDevice = true,
                                              bool available = true) {
        auto r = std::make_shared<FakeSpeechRecognizer>();
        r->onDevice = onDevice;
        r->available = available;
        std::lock_guard guard(mutex_);
        recognizers.insert(locale, r);
        return r;
    }

    QMap<QString, std::shared_ptr<SpeechRecognizer>> recognizers;
    int created = 0;

private:
    std::mutex mutex_;
};

} // namespace quorvane::test
