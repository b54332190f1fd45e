/*
 * Builds the fixed list of speech models once and hands out references to it. Four groups, one
 * helper per kind of entry, are joined in a fixed order, and an environment variable may append
 * one extra downloadable entry. Downloadable entries take their URL from modelHubBaseURL, which is
 * itself read once from another variable, so the first catalog build also fixes the hub.
 * quickModelChoices filters the finished catalog and keeps its order.
 */
#include "models/ModelCatalog.h"

#include "platform/Words.h"

#include <QRegularExpression>
#include <QUrl>
#include <cstdio>

namespace quorvane {
namespace {

// Used when no hub override is set or the override is rejected.
constexpr char kDefaultHub[] = "https://huggingface.co";
// Begins and ends with a slash, so the hub base must not end with one and the file name is
// appended directly.
constexpr char kWhisperPath[] = "/hollewain/whisper.cpp/resolve/main/";

// A model of the built-in live recognizer; its name is "Built-in Speech " + name, its short
// name "Built-in " + shortName.
STTModel apple(const char* id, const char* name, const char* shortName, const char* locale,
               bool onDeviceOnly, const char* language, const char* summary, int accuracyRank,
               const char* accuracyLabel, bool quick) {
    // Built-in entries carry no download fields, and every one gets speed rank 5.
    return STTModel(
        {.id = id,
         .name = QString(words::builtInSpeech) + QLatin1Char(' ') + QLatin1String(name),
         .shortName = QString(words::builtInShort) + QLatin1Char(' ') + QLatin1String(shortName),
         .engine = STTEngine::appleSpeech,
         .locale = QString::fromLatin1(locale),
         .onDeviceOnly = onDeviceOnly,
         .languageCode = QString::fromLatin1(language),
         .summary = summary,
         .speedRank = 5,
         .accuracyRank = accuracyRank,
         .accuracyLabel = accuracyLabel,
         .isQuickChoice = quick});
}

// A null pointer becomes no value, so entries passed nullptr for language carry no language code.
std::optional<QString> optional(const char* text) {
    return text ? std::optional<QString>(QString::fromLatin1(text)) : std::nullopt;
}

STTModel whisper(const char* id, const char* name, const char* shortName, const char* language,
                 const char* summary, int speed, int accuracy, const char* label, const char* size,
                 const char* memory, const char* file, qint64 bytes, const char* sha) {
    // The URL is the hub base, the fixed repository path and the file name, joined as plain text.
    const QString url = modelHubBaseURL() + QLatin1String(kWhisperPath) + QLatin1String(file);
    // Every entry made here is on-device and on the short list; its size and digest go into
    // expectedBytes and expectedSHA256.
    return STTModel({.id = id,
                     .name = name,
                     .shortName = shortName,
                     .engine = STTEngine::whisperCpp,
                     .onDeviceOnly = true,
                     .languageCode = optional(language),
                     .summary = summary,
                     .speedRank = speed,
                     .accuracyRank = accuracy,
                     .accuracyLabel = label,
                     .downloadSize = QString::fromLatin1(size),
                     .memoryRequirement = QString::fromLatin1(memory),
                     .fileName = QString::fromLatin1(file),
                     .downloadURL = QUrl(url),
                     .expectedBytes = bytes,
                     .expectedSHA256 = QString::fromLatin1(sha),
                     .isQuickChoice = true});
}

// Folder entries get no download URL, byte count or digest. fileName holds the folder name, and
// accuracy rank is fixed at 5.
STTModel folderModel(STTEngine engine, const char* id, const char* name, const char* shortName,
                     const char* language, const char* summary, int speed, const char* label,
                     const char* size, const char* memory, const char* folder) {
    return STTModel({.id = id,
                     .name = name,
                     .shortName = shortName,
                     .engine = engine,
                     .onDeviceOnly = true,
                     .languageCode = optional(language),
                     .summary = summary,
                     .speedRank = speed,
                     .accuracyRank = 5,
                     .accuracyLabel = label,
                     .downloadSize = QString::fromLatin1(size),
                     .memoryRequirement = QString::fromLatin1(memory),
                     .fileName = QString::fromLatin1(folder),
                     .isQuickChoice = true});
}

// Of these eleven entries, only the on-device US and UK English ones join the short list.
QList<STTModel> appleModels() {
    return {
        apple("apple-en-US-ondevice", "English (US) - On-Device", "EN-US", "en-US", true, "en",
              "Live, private, lowest CPU", 3, "medium WER", true),
        apple("apple-en-US-server", "English (US) - Server", "EN-US Server", "en-US", false, "en",
              "Live, can be more accurate, may use network", 4, "lower WER", false),
        apple("apple-en-GB-ondevice", "English (UK) - On-Device", "EN-GB", "en-GB", true, "en",
              "Live, private, UK English", 3, "medium WER", true),
        apple("apple-es-ES-ondevice", "Spanish - On-Device", "ES", "es-ES", true, "es",
              "Live, private, Spanish", 3, "medium WER", false),
        apple("apple-fr-FR-ondevice", "French - On-Device", "FR", "fr-FR", true, "fr",
              "Live, private, French", 3, "medium WER", false),
        apple("apple-de-DE-ondevice", "German - On-Device", "DE", "de-DE", true, "de",
              "Live, private, German", 3, "medium WER", false),
        apple("apple-ja-JP-ondevice", "Japanese - On-Device", "JA", "ja-JP", true, "ja",
              "Live, private, Japanese", 3, "medium WER", false),
        apple("apple-zh-CN-ondevice", "Chinese (Mandarin) - On-Device", "ZH", "zh-CN", true, "zh",
              "Live, private, Mandarin", 3, "medium CER", false),
        apple("apple-pt-BR-ondevice", "Portuguese (BR) - On-Device", "PT-BR", "pt-BR", true, "pt",
              "Live, private, Portuguese", 3, "medium WER", false),
        apple("apple-it-IT-ondevice", "Italian - On-Device", "IT", "it-IT", true, "it",
              "Live, private, Italian", 3, "medium WER", false),
        apple("apple-ko-KR-ondevice", "Korean - On-Device", "KO", "ko-KR", true, "ko",
              "Live, private, Korean", 3, "medium WER", false),
    };
}

// Listed in non-decreasing download size; four entries pass no language code.
QList<STTModel> whisperTierModels() {
    return {
        whisper("whisper-tiny-en-q5", "Whisper Tiny English Q5_1", "Whisper Tiny", "en",
                "Fastest download, rougher names", 5, 2, "higher WER", "32 MB", "~0.3 GB",
                "ggml-tiny.en-q5_1.bin", 32166155,
                "c77c5766f1cef09b6b7d47f21b546cbddd4157886b3b5d6d4f709e91e66c7c2b"),
        whisper("whisper-base-en-q5", "Whisper Base English Q5_1", "Whisper Base", "en",
                "Best small English balance", 4, 3, "medium WER", "60 MB", "~0.5 GB",
                "ggml-base.en-q5_1.bin", 59721011,
                "4baf70dd0d7c4247ba2b81fafd9c01005ac77c2f9ef064e00dcf195d0e2fdd2f"),
        whisper("whisper-small-en-q5", "Whisper Small English Q5_1", "Whisper Small", "en",
                "More accurate English, still light", 3, 4, "lower WER", "190 MB", "~1 GB",
                "ggml-small.en-q5_1.bin", 190098681,
                "bfdff4894dcb76bbf647d56263ea2a96645423f1669176f4844a1bf8e478ad30"),
        whisper("whisper-medium-en-q5", "Whisper Medium English Q5_0", "Whisper Med EN", "en",
                "Strong English before Large", 3, 4, "low WER", "539 MB", "~2 GB",
                "ggml-medium.en-q5_0.bin", 539225533,
                "76733e26ad8fe1c7a5bf7531a9d41917b2adc0f20f2e4f5531688a8c6cd88eb0"),
        whisper("whisper-medium-q5", "Whisper Medium Multilingual Q5_0", "Whisper Medium", nullptr,
                "Balanced multilingual option", 3, 4, "low WER", "539 MB", "~2 GB",
                "ggml-medium-q5_0.bin", 539212467,
                "19fea4b380c3a618ec4723c3eef2eb785ffba0d0538cf43f8f235e7b3b34220f"),
        whisper("whisper-large-v3-turbo-q5", "Whisper Large-v3 Turbo Q5_0", "Whisper Turbo",
                nullptr, "Latest fast Whisper quality", 3, 5, "low WER", "574 MB", "~2.5 GB",
                "ggml-large-v3-turbo-q5_0.bin", 574041195,
                "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2"),
        whisper("whisper-large-v2-q5", "Whisper Large-v2 Q5_0", "Whisper L-v2", nullptr,
                "AA top Whisper WER, slower", 2, 5, "very low WER", "1.08 GB", "~4 GB",
                "ggml-large-v2-q5_0.bin", 1080732091,
                "3a214837221e4530dbc1fe8d734f302af393eb30bd0ed046042ebf4baf70f6f2"),
        whisper("whisper-large-v3-q5", "Whisper Large-v3 Q5_0", "Whisper L-v3", nullptr,
                "High accuracy multilingual", 2, 5, "very low WER", "1.08 GB", "~4 GB",
                "ggml-large-v3-q5_0.bin", 1081140203,
                "d75795ecff3f83b5faa89d1900604ad8c780abd5739fae406de19f23ecd98ad1"),
    };
}

// Each entry's folder name equals its id.
QList<STTModel> parakeetTierModels() {
    return {
        folderModel(STTEngine::parakeetCLI, "parakeet-tdt-0.6b-v3-int8",
                    "Parakeet TDT 0.6B V3 INT8", "Parakeet INT8", "en", "AA leader, fast English",
                    4, "very low WER", "670 MB", "~1.2 GB", "parakeet-tdt-0.6b-v3-int8"),
        folderModel(STTEngine::parakeetCLI, "parakeet-tdt-0.6b-v3-fp16",
                    "Parakeet TDT 0.6B V3 FP16", "Parakeet FP16", "en",
                    "AA leader, highest local quality", 3, "very low WER", "1.3 GB", "~2 GB",
                    "parakeet-tdt-0.6b-v3-fp16"),
    };
}

// Here the folder name differs from the id; stored preferences look entries up by id.
QList<STTModel> voxtralTierModels() {
    return {
        folderModel(STTEngine::voxtralMLX, "voxtral-mini-realtime-6bit",
                    "Voxtral Mini Realtime 4B 6-bit MLX", "Voxtral 6-bit", nullptr,
                    "Realtime-capable MLX model", 3, "top-tier WER", "3.62 GB", "~6 GB",
                    "voxtral-mini-4b-realtime-6bit"),
    };
}

// One extra whisper.cpp entry for exercising downloads against a server of one's own, from
// "FILE:BYTES:SHA256" (FILE must start with "test-download-", so it never stands for a real
// model's file). Size and digest are required and checked as for every other entry.
std::optional<STTModel> testDownloadModel(const QString& entry) {
    // A colon inside FILE or the digest yields more than three parts, and the entry is rejected.
    const QStringList parts = entry.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    bool sizeOK = false;
    // The size must parse as a whole number; zero is accepted and negatives are not.
    const qint64 bytes = parts[1].toLongLong(&sizeOK);
    static const QRegularExpression digest(QStringLiteral("^[0-9a-fA-F]{64}$"));
    static const QRegularExpression file(QStringLiteral("^test-download-[A-Za-z0-9._-]+$"));
    // The file pattern already excludes slashes; the ".." test also rejects names such as
    // test-download-.. that the pattern allows.
    if (!sizeOK || bytes < 0 || !digest.match(parts[2]).hasMatch() ||
        !file.match(parts[0]).hasMatch() || parts[0].contains(QLatin1String(".."))) {
        // Any rejection prints one line to standard error and leaves the catalog without the extra
        // entry.
        std::fprintf(stderr, "quorvane: ignoring QUORVANE_TEST_DOWNLOAD_MODEL=\"%s\"\n",
                     qPrintable(entry));
        return std::nullopt;
    }
    // Latin-1 copies keep the char pointers valid while whisper() runs; both inputs have passed
    // ASCII-only patterns.
    const QByteArray name = parts[0].toLatin1(), sha = parts[2].toLatin1();
    STTModel m = whisper("test-download", "Test Download", "Test Download", "en",
                         "A file for trying downloads", 1, 1, "unknown WER", "test", "~0 GB",
                         name.constData(), bytes, sha.constData());
    // whisper() puts every entry on the short list; clearing the flag here keeps this entry out of
    // quickModelChoices.
    STTModel::Fields f = m.fields();
    f.isQuickChoice = false;
    return STTModel(f);
}

} // namespace

// An empty value means the default. Otherwise trailing slashes are stripped, and the rest must
// parse strictly as an http or https URL with a host and no query or fragment. This matters
// because the model path is appended as text and would otherwise land inside the query or
// fragment.
QString modelHubBaseURLFrom(const QString& overrideValue) {
    if (overrideValue.isEmpty())
        return QString::fromLatin1(kDefaultHub);
    QString base = overrideValue;
    // Stripping stops the join with the path from doubling the slash; a value ending in several
    // slashes loses them all.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base, QUrl::StrictMode);
    const bool usable =
        url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
        !url.hasQuery() && !url.hasFragment();
    if (!usable) {
        std::fprintf(stderr, "quorvane: ignoring QUORVANE_MODEL_HUB=\"%s\": not an http(s) URL\n",
                     qPrintable(overrideValue));
        return QString::fromLatin1(kDefaultHub);
    }
    // The stripped text is returned rather than the parsed URL, so any path prefix on the hub
    // stays in front of the model path.
    return base;
}

QString modelHubBaseURL() {
    // Read on the first call only; later changes to the environment have no effect in this
    // process.
    static const QString base =
        modelHubBaseURLFrom(QString::fromLocal8Bit(qgetenv("QUORVANE_MODEL_HUB")));
    return base;
}

const QList<STTModel>& availableModels() {
    // Function-local statics are initialised exactly once, thread-safely.
    static const QList<STTModel> models = [] {
        QList<STTModel> all = appleModels();
        all += whisperTierModels();
        all += parakeetTierModels();
        all += voxtralTierModels();
        // An empty or unset variable adds nothing; a rejected value is reported by
        // testDownloadModel and also adds nothing.
        const QString extra = qEnvironmentVariable("QUORVANE_TEST_DOWNLOAD_MODEL");
        if (!extra.isEmpty())
            if (const auto model = testDownloadModel(extra))
                all.append(*model);
        return all;
    }();
    return models;
}

const QList<STTModel>& quickModelChoices() {
    // Built from availableModels on first use, so it shares the catalog's one-time reading of the
    // environment.
    static const QList<STTModel> quick = [] {
        QList<STTModel> list;
        for (const STTModel& m : availableModels())
            if (m.isQuickChoice())
                list.append(m);
        return list;
    }();
    return quick;
}

} // namespace quorvane
