/*
 * Creates one decoder for the factory, filling in the installed model directory and the system
 * clock when none are given. Every en-US recognizer the factory makes shares that decoder.
 */
#include "platform/linux/pocketsphinx/PocketSphinxRecognizerFactory.h"

#include "platform/linux/pocketsphinx/PocketSphinxDecoder.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognizer.h"
#include "platform/linux/qt/SystemClock.h"

namespace quorvane {

PocketSphinxRecognizerFactory::PocketSphinxRecognizerFactory(QString modelDirectory,
                                                             std::shared_ptr<const Clock> clock)
    : decoder_(std::make_shared<PocketSphinxDecoder>(
          modelDirectory.isEmpty() ? installedModelDirectory() : std::move(modelDirectory),
          clock ? std::move(clock) : std::make_shared<SystemClock>())) {}

PocketSphinxRecognizerFactory::~PocketSphinxRecognizerFactory() = default;

QString PocketSphinxRecognizerFactory::installedModelDirectory() {
    // The build-time macro and "/en-us" are joined as string literals.
    return QStringLiteral(QUORVANE_POCKETSPHINX_MODELDIR "/en-us");
}

std::shared_ptr<SpeechRecognizer>
PocketSphinxRecognizerFactory::recognizerForLocale(const QString& locale) {
    // Only the exact string "en-US" is accepted; "en_US" or "en-us" gets null.
    if (locale != QLatin1String("en-US"))
        return nullptr;
    return std::make_shared<PocketSphinxRecognizer>(decoder_);
}

} // namespace quorvane
