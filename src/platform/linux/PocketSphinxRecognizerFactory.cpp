/*
 * Makes US English recognizers that count as available only while their model files exist. Their
 * requests discard audio, and their tasks report a fixed error straight away.
 */
#include "platform/linux/PocketSphinxRecognizerFactory.h"

#include <QFileInfo>

namespace quorvane {
namespace {

// Accepts audio and discards it.
class NullRequest final : public RecognitionRequest {
public:
    void append(const AudioBuffer&) override {}
    void endAudio() override {}
};

// Has nothing to cancel and always reports the same error with code 1.
class FailedTask final : public RecognitionTask {
public:
    void cancel() override {}
    std::optional<RecognitionError> error() const override {
        return RecognitionError{QStringLiteral("QuorvaneRecognizer"), 1,
                                QStringLiteral("Live recognition is not available.")};
    }
};

class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    explicit PocketSphinxRecognizer(QString modelDirectory)
        : modelDirectory_(std::move(modelDirectory)) {}

    // Decoding always runs on this machine.
    bool supportsOnDeviceRecognition() const override { return modelInstalled(); }
    bool isAvailable() const override { return modelInstalled(); }

    // Live decoding arrives with the PocketSphinx task; until then a task fails at once.
    std::shared_ptr<RecognitionRequest> makeRequest(const RecognitionRequestOptions&) override {
        return std::make_shared<NullRequest>();
    }
    std::shared_ptr<RecognitionTask> startTask(std::shared_ptr<RecognitionRequest>,
                                               std::weak_ptr<RecognitionTaskDelegate>) override {
        return std::make_shared<FailedTask>();
    }

private:
    // All three files must exist as regular files under the directory: en-us/mdef, en-us.lm.bin
    // and cmudict-en-us.dict.
    bool modelInstalled() const {
        return QFileInfo(modelDirectory_ + QStringLiteral("/en-us/mdef")).isFile() &&
               QFileInfo(modelDirectory_ + QStringLiteral("/en-us.lm.bin")).isFile() &&
               QFileInfo(modelDirectory_ + QStringLiteral("/cmudict-en-us.dict")).isFile();
    }
    QString modelDirectory_;
};

} // namespace

// An empty directory falls back to the installed one.
PocketSphinxRecognizerFactory::PocketSphinxRecognizerFactory(QString modelDirectory)
    : modelDirectory_(modelDirectory.isEmpty() ? installedModelDirectory()
                                               : std::move(modelDirectory)) {}

QString PocketSphinxRecognizerFactory::installedModelDirectory() {
    return QStringLiteral(QUORVANE_POCKETSPHINX_MODELDIR "/en-us");
}

std::shared_ptr<SpeechRecognizer>
PocketSphinxRecognizerFactory::recognizerForLocale(const QString& locale) {
    // The match is exact and case-sensitive, so "en-us" or "en_US" get no recognizer.
    if (locale != QLatin1String("en-US"))
        return nullptr;
    // Each call builds a new recognizer holding its own copy of the directory path.
    return std::make_shared<PocketSphinxRecognizer>(modelDirectory_);
}

} // namespace quorvane
