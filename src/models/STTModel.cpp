/*
 * Answers, for one catalog record, what the disk and the platform say about it: whether its files
 * are downloaded, whether its engine's runtime is found, and the status, size and tooltip texts
 * shown for it. Each question is routed by engine. appleSpeech goes to the recognizer factory held
 * by ModelStorage, whisperCpp checks one path in the models folder, and Parakeet and Voxtral defer
 * to their runtime's folder checks. Every call queries the disk or the recognizer again.
 */
#include "models/STTModel.h"

#include "models/ByteCountFormatter.h"
#include "models/ModelRuntimes.h"
#include "models/ModelStorage.h"
#include "platform/SpeechRecognizer.h"

#include <QFileInfo>

namespace quorvane {
namespace {

bool existsInModels(const ModelStorage& storage, const std::optional<QString>& fileName) {
    // Any kind of entry counts, file or folder; a model with no file name is never present.
    return fileName && QFileInfo::exists(storage.pathInModels(*fileName));
}

// appleSpeech gives false here; every caller in this file handles appleSpeech before it gets this
// far.
bool runtimeFor(const ModelStorage& storage, STTEngine engine) {
    switch (engine) {
    case STTEngine::whisperCpp:
        return WhisperRuntime::isAvailable(storage);
    case STTEngine::parakeetCLI:
        return ParakeetRuntime::executableURL(storage).has_value();
    case STTEngine::voxtralMLX:
        return VoxtralRuntime::executableURL(storage).has_value();
    case STTEngine::appleSpeech:
        break;
    }
    return false;
}

} // namespace

QString STTModel::downloadFirstMessage() const {
    return QStringLiteral("Download ") + shortName() + QStringLiteral(" before using it.");
}

QString STTModel::runtimeInstallHint() const {
    switch (f_.engine) {
    case STTEngine::whisperCpp:
        return WhisperRuntime::installHint();
    case STTEngine::parakeetCLI:
        return ParakeetRuntime::installHint();
    case STTEngine::voxtralMLX:
        return VoxtralRuntime::installHint();
    case STTEngine::appleSpeech:
        break;
    }
    return QString(QLatin1String(""));
}

std::optional<QString> STTModel::localModelURL(const ModelStorage& storage) const {
    if (!f_.fileName)
        return std::nullopt;
    return storage.pathInModels(*f_.fileName);
}

bool STTModel::isDownloaded(const ModelStorage& storage) const {
    switch (f_.engine) {
    case STTEngine::appleSpeech:
        return true;
    case STTEngine::whisperCpp:
        return existsInModels(storage, f_.fileName);
    case STTEngine::parakeetCLI:
        return ParakeetRuntime::modelExists(storage, *this);
    case STTEngine::voxtralMLX:
        return VoxtralRuntime::modelExists(storage, *this);
    }
    return false;
}

bool STTModel::isRuntimeAvailable(const ModelStorage& storage) const {
    return isAppleSpeech() || runtimeFor(storage, f_.engine);
}

bool STTModel::isAvailable(const ModelStorage& storage) const {
    // Without a locale or a recognizer factory the model is unavailable. An on-device-only model
    // needs on-device support; any other model only needs the recognizer to be available.
    if (isAppleSpeech()) {
        if (!f_.locale || !storage.recognizers())
            return false;
        const auto recognizer = storage.recognizers()->recognizerForLocale(*f_.locale);
        if (!recognizer)
            return false;
        return f_.onDeviceOnly ? recognizer->supportsOnDeviceRecognition()
                               : recognizer->isAvailable();
    }
    // Both files and runtime must be present, so a downloaded whisper model is unavailable without
    // whisper-cli unless whisper.cpp is built in.
    return isDownloaded(storage) && runtimeFor(storage, f_.engine);
}

bool STTModel::needsDownload(const ModelStorage& storage) const {
    // appleSpeech never needs a download, even while its recognizer is unavailable.
    return !isAppleSpeech() && !isDownloaded(storage);
}

QString STTModel::statusText(const ModelStorage& storage) const {
    if (isAppleSpeech())
        return isAvailable(storage) ? QStringLiteral("Ready") : QStringLiteral("Unavailable");
    // Missing files are reported before the runtime, so a model missing both shows "Download", not
    // "Needs runtime".
    if (!isDownloaded(storage))
        return QStringLiteral("Download");
    return runtimeFor(storage, f_.engine) ? QStringLiteral("Ready")
                                          : QStringLiteral("Needs runtime");
}

QString STTModel::diskSizeText(const ModelStorage& storage) const {
    // Only the named path is checked, not the engine's full file set, so a partial Parakeet folder
    // still shows its measured size. If measuring fails, the catalog size is shown instead.
    if (existsInModels(storage, f_.fileName)) {
        if (const auto bytes = ModelStorage::diskUsageBytes(storage.pathInModels(*f_.fileName)))
            return formatFileByteCount(*bytes);
    }
    return f_.downloadSize.value_or(QStringLiteral("built-in"));
}

QString STTModel::footprintText(const ModelStorage& storage) const {
    return QStringLiteral("Disk ") + diskSizeText(storage) + QStringLiteral(", RAM ") +
           f_.memoryRequirement.value_or(QStringLiteral("system"));
}

QString STTModel::tooltipText(const ModelStorage& storage) const {
    QString sentence;
    switch (f_.engine) {
    case STTEngine::appleSpeech:
        sentence = QStringLiteral("Uses the built-in live speech recognizer.");
        break;
    case STTEngine::whisperCpp:
        sentence = QStringLiteral("Runs through whisper.cpp after recording stops. GGML downloads "
                                  "are size and SHA-256 verified.");
        break;
    case STTEngine::parakeetCLI:
        sentence = QStringLiteral("Runs through parakeet-cli after recording stops. Parakeet's "
                                  "downloader verifies ONNX files by SHA-256.");
        break;
    case STTEngine::voxtralMLX:
        sentence = QStringLiteral("Runs through voxmlx after recording stops. Voxtral Mini "
                                  "Realtime is local after its MLX weights are downloaded.");
        break;
    }
    // The result reads "<name>. <sentence> Speed 4/5, accuracy 3/5, <label>. Disk <size>, RAM
    // <memory>." for ranks 4 and 3.
    return f_.name + QStringLiteral(". ") + sentence + QLatin1Char(' ') +
           QStringLiteral("Speed %1/5, accuracy %2/5, ").arg(f_.speedRank).arg(f_.accuracyRank) +
           f_.accuracyLabel + QStringLiteral(". ") + footprintText(storage) + QLatin1Char('.');
}

} // namespace quorvane
