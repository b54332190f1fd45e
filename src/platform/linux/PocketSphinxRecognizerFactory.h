#pragma once

#include "platform/SpeechRecognizer.h"

namespace quorvane {

class PocketSphinxDecoder;

// Speech recognizers backed by PocketSphinx. Only US English has a model
// (Debian's pocketsphinx-en-us); other locales get no recognizer. All recognizers of one
// factory share one decoder, so the model is loaded once.
class PocketSphinxRecognizerFactory final : public SpeechRecognizerFactory {
public:
    // modelDirectory holds en-us/, en-us.lm.bin and cmudict-en-us.dict; empty means the
    // installed one.
    explicit PocketSphinxRecognizerFactory(QString modelDirectory = {});
    ~PocketSphinxRecognizerFactory() override;

    std::shared_ptr<SpeechRecognizer> recognizerForLocale(const QString& locale) override;

    // The installed model directory (from pkg-config at build time).
    static QString installedModelDirectory();

private:
    std::shared_ptr<PocketSphinxDecoder> decoder_;
};

} // namespace quorvane
