#pragma once

#include "models/STTEngine.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace quorvane {

class ModelStorage;

// One speech model: what it is, how it runs, and how its file is fetched and
// verified. Values are copied, never changed; two records are equal when their
// ids are.
class STTModel {
public:
    // The eighteen fields, in declaration order.
    struct Fields {
        QString id;
        QString name;
        QString shortName;
        STTEngine engine = STTEngine::appleSpeech;
        std::optional<QString> locale; // BCP 47, e.g. "en-US"; only for appleSpeech
        bool onDeviceOnly = true;
        std::optional<QString> languageCode;
        QString summary;
        int speedRank = 0;
        int accuracyRank = 0;
        QString accuracyLabel;
        std::optional<QString> downloadSize;
        std::optional<QString> memoryRequirement;
        std::optional<QString> fileName;
        std::optional<QUrl> downloadURL;
        std::optional<qint64> expectedBytes;
        std::optional<QString> expectedSHA256;
        bool isQuickChoice = false;
    };

    explicit STTModel(Fields fields)
        : f_(std::move(fields)) {}

    const QString& id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    const QString& shortName() const { return f_.shortName; }
    STTEngine engine() const { return f_.engine; }
    const std::optional<QString>& locale() const { return f_.locale; }
    bool onDeviceOnly() const { return f_.onDeviceOnly; }
    const std::optional<QString>& languageCode() const { return f_.languageCode; }
    const QString& summary() const { return f_.summary; }
    int speedRank() const { return f_.speedRank; }
    int accuracyRank() const { return f_.accuracyRank; }
    const QString& accuracyLabel() const { return f_.accuracyLabel; }
    const std::optional<QString>& downloadSize() const { return f_.downloadSize; }
    const std::optional<QString>& memoryRequirement() const { return f_.memoryRequirement; }
    const std::optional<QString>& fileName() const { return f_.fileName; }
    const std::optional<QUrl>& downloadURL() const { return f_.downloadURL; }
    const std::optional<qint64>& expectedBytes() const { return f_.expectedBytes; }
    const std::optional<QString>& expectedSHA256() const { return f_.expectedSHA256; }
    bool isQuickChoice() const { return f_.isQuickChoice; }

    const Fields& fields() const { return f_; }

    bool operator==(const STTModel& other) const { return f_.id == other.f_.id; }

    bool isAppleSpeech() const { return f_.engine == STTEngine::appleSpeech; }
    bool isLocalWhisper() const { return f_.engine == STTEngine::whisperCpp; }
    bool isLocalParakeet() const { return f_.engine == STTEngine::parakeetCLI; }
    bool isLocalVoxtral() const { return f_.engine == STTEngine::voxtralMLX; }
    // Fetched by an outside downloader program rather than a direct download.
    bool isExternalDownloaderModel() const { return isLocalParakeet() || isLocalVoxtral(); }
    // How to install the engine's command-line program; empty for appleSpeech.
    QString runtimeInstallHint() const;
    // What a recording or transcription with the model says while its files are missing.
    QString downloadFirstMessage() const;

    // What the disk says, looked up again on every call.
    std::optional<QString> localModelURL(const ModelStorage& storage) const;
    bool isDownloaded(const ModelStorage& storage) const;
    bool isRuntimeAvailable(const ModelStorage& storage) const;
    bool isAvailable(const ModelStorage& storage) const;
    bool needsDownload(const ModelStorage& storage) const;
    // "Ready", "Unavailable", "Download" or "Needs runtime".
    QString statusText(const ModelStorage& storage) const;
    // The size on disk when present, else the catalog download size, else "built-in".
    QString diskSizeText(const ModelStorage& storage) const;
    QString footprintText(const ModelStorage& storage) const;
    QString tooltipText(const ModelStorage& storage) const;

private:
    Fields f_;
};

} // namespace quorvane
