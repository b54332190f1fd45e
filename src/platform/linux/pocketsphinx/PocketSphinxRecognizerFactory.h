#pragma once

#include "platform/SpeechRecognizer.h"

namespace quorvane {

class Clock;
class PocketSphinxDecoder;

// Speech recognizers backed by PocketSphinx. Only US English has a model
// (Debian's pocketsphinx-en-us); other locales get no recognizer. All recognizers of one
// factory share one decoder, so the model is loaded once.
class PocketSphinxRecognizerFactory final : public SpeechRecognizerFactory {
public:
    // modelDirectory holds en-us/, en-us.lm.bin and cmudict-en-us.dict; empty means the
    // installed one. The clock times the model's idle unload; null means the system clock.
    explicit PocketSphinxRecognizerFactory(QString modelDirectory = {},
                                           std::shared_ptr<const Clock> clock = nullptr);
    ~PocketSphinxRecognizerFactory() override;

    std::shared_ptr<SpeechRecognizer> recognizerForLocale(const QString& locale) override;

    // The installed model directory (from pkg-config at build time).
    static QString installedModelDirectory();

private:
    std::shared_ptr<PocketSphinxDecoder> decoder_;
};

} // namespace quorvane
