#pragma once

#include "platform/SpeechRecognizer.h"

namespace quorvane {

// Speech recognizers backed by PocketSphinx. Only US English has a model
// (Debian's pocketsphinx-en-us); other locales get no recognizer.
class PocketSphinxRecognizerFactory final : public SpeechRecognizerFactory {
public:
    // modelDirectory holds en-us/ and en-us.lm.bin; empty means the installed one.
    explicit PocketSphinxRecognizerFactory(QString modelDirectory = {});

    std::shared_ptr<SpeechRecognizer> recognizerForLocale(const QString& locale) override;

    // The installed model directory (from pkg-config at build time).
    static QString installedModelDirectory();

private:
    QString modelDirectory_;
};

} // namespace quorvane
