/*
 * Checks the fixed model catalog through its public functions: how engine names parse and print,
 * that equality looks only at the id, the predicates and install hints for each engine, the record
 * count, order and engine blocks, the quick-choice subset, which optional fields each engine
 * fills, individual rows that other code reads, and how a hub base URL setting is accepted or
 * replaced by the default. Most tests fetch records by id through the local helper below, so they
 * break if an id in the catalog is renamed.
 */
#include "models/ModelCatalog.h"
#include "models/ModelRuntimes.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Keeps catalog order, so a whole list, order included, can be compared in one EXPECT_EQ.
QStringList ids(const QList<STTModel>& models) {
    QStringList list;
    for (const auto& m : models)
        list << m.id();
    return list;
}

// Searches by exact id. On a miss it records a non-fatal failure and returns the first record, so
// the calling test keeps running instead of stopping on an empty value.
STTModel byId(const QString& id) {
    for (const auto& m : availableModels())
        if (m.id() == id)
            return m;
    ADD_FAILURE() << "no model " << id.toStdString();
    return availableModels().first();
}

} // namespace

// Parsing is exact: a change of case, an empty string or a trailing space each give nullopt.
TEST(STTEngine, RawValuesAreTheCaseNamesExactly) {
    struct Case {
        const char* raw;
        std::optional<STTEngine> engine;
    } cases[] = {
        {"appleSpeech", STTEngine::appleSpeech},
        {"whisperCpp", STTEngine::whisperCpp},
        {"parakeetCLI", STTEngine::parakeetCLI},
        {"voxtralMLX", STTEngine::voxtralMLX},
        {"WhisperCpp", std::nullopt},
        {"applespeech", std::nullopt},
        {"", std::nullopt},
        {"whisperCpp ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sttEngineFromRawValue(c.raw), c.engine) << c.raw;
        // Only known names are printed back; rawValue must then return the same string, so parsing
        // and printing are inverses.
        if (c.engine) {
            EXPECT_EQ(rawValue(*c.engine), c.raw);
        }
    }
}

TEST(STTModel, EqualityIsByIdOnly) {
    const STTModel a({.id = "x", .name = "First"});
    // This record differs in name and engine, yet it must compare equal to a.
    const STTModel sameId({.id = "x", .name = "Second", .engine = STTEngine::whisperCpp});
    const STTModel otherId({.id = "y", .name = "First"});
    EXPECT_TRUE(a == sameId);
    EXPECT_FALSE(a == otherId);
}

// Parakeet and Voxtral models count as external-downloader models; Whisper and live models do not.
// The Whisper hint is chosen with isBuiltIn() at run time, so the table holds for either build.
TEST(STTModel, EnginePredicatesAndInstallHints) {
    struct Case {
        const char* id;
        bool external;
        const char* hint;
    } cases[] = {
        {"apple-en-US-ondevice", false, ""},
        {"whisper-base-en-q5", false,
         WhisperRuntime::isBuiltIn()
             ? "whisper.cpp is built into Quorvane"
             : "Install whisper.cpp's whisper-cli as /usr/local/bin/whisper-cli, or build "
               "Quorvane with its bundled whisper.cpp"},
        {"parakeet-tdt-0.6b-v3-int8", true,
         "Install Parakeet locally with uv: uv tool install parakeet-cli (Debian 12: sudo apt "
         "install pipx, then pipx install uv)"},
        {"voxtral-mini-realtime-6bit", true,
         "Install Voxtral MLX locally with uv: uv tool install voxmlx (Debian 12: sudo apt install "
         "pipx, then pipx install uv)"},
    };
    for (const auto& c : cases) {
        const STTModel m = byId(c.id);
        EXPECT_EQ(m.isExternalDownloaderModel(), c.external) << c.id;
        EXPECT_EQ(m.runtimeInstallHint(), QString::fromLatin1(c.hint)) << c.id;
    }
    // The static hint of each runtime must match what its models return, including a Parakeet
    // variant that is not in the table.
    EXPECT_EQ(WhisperRuntime::installHint(), byId("whisper-tiny-en-q5").runtimeInstallHint());
    EXPECT_EQ(ParakeetRuntime::installHint(),
              byId("parakeet-tdt-0.6b-v3-fp16").runtimeInstallHint());
    EXPECT_EQ(VoxtralRuntime::installHint(),
              byId("voxtral-mini-realtime-6bit").runtimeInstallHint());
}

TEST(Catalog, HoldsTwentyTwoUniqueRecordsInOrder) {
    const auto& all = availableModels();
    ASSERT_EQ(all.size(), 22);
    EXPECT_EQ(all.first().id(), "apple-en-US-ondevice");
    EXPECT_EQ(all.last().id(), "voxtral-mini-realtime-6bit");
    const QStringList list = ids(all);
    // The set has 22 elements only if no id is repeated.
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), 22);
    // Engines come in tiers: 11 live, 8 whisper, 2 parakeet, 1 voxtral.
    QString tiers;
    // Anything that is not live, Whisper or Parakeet falls through to 'V'. The expected string
    // fixes contiguous blocks: 11 + 8 + 2 + 1 = 22.
    for (const auto& m : all)
        tiers += m.isAppleSpeech()     ? 'A'
                 : m.isLocalWhisper()  ? 'W'
                 : m.isLocalParakeet() ? 'P'
                                       : 'V';
    EXPECT_EQ(tiers, "AAAAAAAAAAAWWWWWWWWPPV");
}

TEST(Catalog, QuickChoicesAreTheThirteenFlaggedRecords) {
    const QStringList quick = ids(quickModelChoices());
    // 13 = the two on-device live records plus the 11 records from index 11 on (8 Whisper, 2
    // Parakeet, 1 Voxtral).
    ASSERT_EQ(quick.size(), 13);
    EXPECT_EQ(quick.mid(0, 3),
              (QStringList{"apple-en-US-ondevice", "apple-en-GB-ondevice", "whisper-tiny-en-q5"}));
    EXPECT_EQ(quick.last(), "voxtral-mini-realtime-6bit");
    EXPECT_FALSE(quick.contains("apple-en-US-server"));
    QStringList expected{"apple-en-US-ondevice", "apple-en-GB-ondevice"};
    // Index 11 is the first record after the 11-record live block, so mid(11) takes every non-live
    // record in catalog order.
    expected += ids(availableModels()).mid(11);
    EXPECT_EQ(quick, expected);
}

TEST(Catalog, OnlyWhisperModelsCarryDownloadAndVerification) {
    for (const auto& m : availableModels()) {
        SCOPED_TRACE(m.id().toStdString());
        if (m.isLocalWhisper()) {
            // Whisper records need all four download fields. The URL is the hub path joined to
            // fileName, and the SHA-256 is 64 lowercase hex characters.
            ASSERT_TRUE(m.downloadURL() && m.fileName() && m.expectedBytes() && m.expectedSHA256());
            EXPECT_TRUE(m.downloadURL()->isValid());
            EXPECT_EQ(m.downloadURL()->toString(),
                      "https://huggingface.co/hollewain/whisper.cpp/resolve/main/" + *m.fileName());
            EXPECT_EQ(m.expectedSHA256()->size(), 64);
            EXPECT_EQ(*m.expectedSHA256(), m.expectedSHA256()->toLower());
            EXPECT_FALSE(m.locale());
        } else {
            // Other engines carry no URL, byte count or hash, though Parakeet and Voxtral still
            // have a fileName (their folder).
            EXPECT_FALSE(m.downloadURL() || m.expectedBytes() || m.expectedSHA256());
        }
        // These checks tie the optional fields to the live engine: only live records have a
        // locale, and only they lack fileName, downloadSize and memoryRequirement.
        EXPECT_EQ(m.isAppleSpeech(), m.locale().has_value());
        EXPECT_EQ(m.isAppleSpeech(), !m.fileName().has_value());
        EXPECT_EQ(m.isAppleSpeech(), !m.downloadSize().has_value());
        EXPECT_EQ(m.isAppleSpeech(), !m.memoryRequirement().has_value());
        // apple-en-US-server is the only record allowed off-device.
        EXPECT_TRUE(m.onDeviceOnly() || m.id() == "apple-en-US-server");
    }
}

TEST(Catalog, RowsThatOtherCodeDependsOn) {
    const STTModel tiny = byId("whisper-tiny-en-q5");
    EXPECT_EQ(tiny.name(), "Whisper Tiny English Q5_1");
    EXPECT_EQ(tiny.expectedBytes(), 32166155);
    // downloadSize is a stored text, not computed from expectedBytes: the formatter would render
    // 32166155 as "32.2 MB".
    EXPECT_EQ(tiny.downloadSize(), "32 MB");
    EXPECT_EQ(tiny.languageCode(), "en");
    // A record may have no language code, so readers must handle nullopt.
    EXPECT_FALSE(byId("whisper-large-v3-q5").languageCode());
    // Parakeet folders are named after the ids; the variant is decided by "fp16" in the id.
    for (const char* id : {"parakeet-tdt-0.6b-v3-int8", "parakeet-tdt-0.6b-v3-fp16"})
        EXPECT_EQ(byId(id).fileName(), QString::fromLatin1(id));
    // The Voxtral folder name differs from its id, so callers must use fileName() rather than the
    // id.
    EXPECT_EQ(byId("voxtral-mini-realtime-6bit").fileName(), "voxtral-mini-4b-realtime-6bit");
    const STTModel zh = byId("apple-zh-CN-ondevice");
    EXPECT_EQ(zh.locale(), "zh-CN");
    EXPECT_EQ(zh.accuracyLabel(), "medium CER");
    const STTModel server = byId("apple-en-US-server");
    EXPECT_FALSE(server.onDeviceOnly());
    EXPECT_EQ(server.accuracyRank(), 4);
    EXPECT_EQ(server.summary(), "Live, can be more accurate, may use network");
}

// Empty, file-scheme, unparsable and query-carrying values fall back to the default hub. A
// trailing slash is dropped, and a path such as /hub is kept.
TEST(Catalog, HubBaseURLIsASetting) {
    struct Case {
        const char* value;
        const char* base;
    } cases[] = {
        {"", "https://huggingface.co"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
        {"http://127.0.0.1:8123/", "http://127.0.0.1:8123"},
        {"https://mirror.example.org/hub", "https://mirror.example.org/hub"},
        {"file:///etc", "https://huggingface.co"},
        {"not a url", "https://huggingface.co"},
        {"https://host/?q=1", "https://huggingface.co"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modelHubBaseURLFrom(c.value), c.base) << c.value;
}
