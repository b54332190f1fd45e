#include "platform/linux/PocketSphinxRecognizerFactory.h"

#include <QFileInfo>

namespace quorvane {
namespace {

class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    explicit PocketSphinxRecognizer(QString modelDirectory)
        : modelDirectory_(std::move(modelDirectory)) {}

    // Decoding always runs on this machine.
    bool supportsOnDeviceRecognition() const override { return modelInstalled(); }
    bool isAvailable() const override { return modelInstalled(); }

private:
    bool modelInstalled() const {
        return QFileInfo(modelDirectory_ + QStringLiteral("/en-us/mdef")).isFile() &&
               QFileInfo(modelDirectory_ + QStringLiteral("/en-us.lm.bin")).isFile() &&
               QFileInfo(modelDirectory_ + QStringLiteral("/cmudict-en-us.dict")).isFile();
    }
    QString modelDirectory_;
};

} // namespace

PocketSphinxRecognizerFactory::PocketSphinxRecognizerFactory(QString modelDirectory)
    : modelDirectory_(modelDirectory.isEmpty() ? installedModelDirectory()
                                               : std::move(modelDirectory)) {}

QString PocketSphinxRecognizerFactory::installedModelDirectory() {
    return QStringLiteral(QUORVANE_POCKETSPHINX_MODELDIR "/en-us");
}

std::shared_ptr<SpeechRecognizer>
PocketSphinxRecognizerFactory::recognizerForLocale(const QString& locale) {
    if (locale != QLatin1String("en-US"))
        return nullptr;
    return std::make_shared<PocketSphinxRecognizer>(modelDirectory_);
}

} // namespace quorvane
