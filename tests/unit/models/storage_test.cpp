/*
 * Checks ModelStorage and the model status methods that take it: the byte-count formatter, where
 * the models folder lives and how it is created, the fixed search lists for each runtime, which
 * files make each kind of model count as downloaded, how Whisper status combines file and runtime,
 * how live models follow the speech recognizer, disk-usage measurement, and the footprint and
 * tooltip texts. The fixture builds a new ModelStorage from fake paths and a fake recognizer
 * factory on every call, so a path changed mid-test takes effect at the next storage() call.
 */
#include "FakePaths.h"
#include "FakeSpeechRecognizer.h"
#include "models/ByteCountFormatter.h"
#include "models/ModelCatalog.h"
#include "models/ModelRuntimes.h"
#include "models/ModelStorage.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quorvane;

namespace {

// Unlike the catalog test's helper, this one throws on an unknown id, which aborts the test.
STTModel byId(const QString& id) {
    for (const auto& m : availableModels())
        if (m.id() == id)
            return m;
    throw std::runtime_error("no model " + id.toStdString());
}

// Creates parent folders first and fills the file with 'x' bytes so its size is exact. The ASSERT
// returns only from this helper. Mode 0755 is needed because runtime lookup requires the execute
// bit.
void writeFile(const QString& path, qint64 bytes = 10, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(QByteArray(bytes, 'x'));
    f.close();
    if (executable)
        ::chmod(QFile::encodeName(path).constData(), 0755);
}

class ModelStorageTest : public testing::Test {
protected:
    // Each call reads the current paths. The factory is passed by pointer, so the fixture must
    // outlive each storage.
    ModelStorage storage() { return ModelStorage(paths, &recognizers); }
    QString models() { return storage().modelsDirectory(); }

    test::FakePaths paths;
    test::FakeSpeechRecognizerFactory recognizers;
};

} // namespace

// Units are decimal, 1000 per step, rounded to the nearest: 1499 gives "1 KB" and 1500 gives "2
// KB"; 999500 rolls up to "1 MB". Larger values keep up to three significant digits: 32166155
// gives "32.2 MB" and 1080732091 gives "1.08 GB". Zero reads "Zero KB", and one byte is singular.
TEST(ByteCountFormatter, FormatsLikeAFileManager) {
    struct Case {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {4096, "4 KB"},
        {999499, "999 KB"},
        {999500, "1 MB"},
        {5000000, "5 MB"},
        {32166155, "32.2 MB"},
        {32169984, "32.2 MB"},
        {59721011, "59.7 MB"},
        {999960000, "1 GB"},
        {1080732091, "1.08 GB"},
        {1100000000, "1.1 GB"},
        {3620000000, "3.62 GB"},
        {2500000000000, "2.5 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFileByteCount(c.bytes), c.text) << c.bytes;
}

TEST_F(ModelStorageTest, ModelsDirectoryFallsBackToTheTemporaryFolder) {
    // Both bases get the same /Quorvane/Models suffix; an empty application-support path selects
    // the temporary base.
    EXPECT_EQ(models(), paths.applicationSupport + "/Quorvane/Models");
    paths.applicationSupport.clear();
    EXPECT_EQ(models(), paths.temporary + "/Quorvane/Models");
}

TEST_F(ModelStorageTest, EnsureModelsDirectoryIsRepeatableAndReportsFailure) {
    QString error;
    EXPECT_TRUE(storage().ensureModelsDirectory(&error));
    // A second call on an existing folder must still succeed.
    EXPECT_TRUE(storage().ensureModelsDirectory(&error));
    EXPECT_TRUE(QFileInfo(models()).isDir());

    paths.applicationSupport = paths.root() + "/blocked";
    // A plain file where a folder is needed makes creation fail, and the error names the full
    // models path.
    writeFile(paths.applicationSupport); // a file where a folder should be
    EXPECT_FALSE(storage().ensureModelsDirectory(&error));
    EXPECT_TRUE(error.contains(paths.root() + "/blocked/Quorvane/Models")) << error.toStdString();
}

TEST_F(ModelStorageTest, RuntimeSearchOrderAppendsLinuxLocations) {
    const QString r = paths.resources;
    // Resource-folder entries come first, then the /opt/homebrew and /usr/local entries, then
    // /usr/bin and linuxbrew entries appended after them.
    EXPECT_EQ(WhisperRuntime::candidates(storage()),
              (QStringList{r + "/whisper-cli", r + "/whisper.cpp/whisper-cli",
                           "/opt/homebrew/bin/whisper-cli", "/usr/local/bin/whisper-cli",
                           "/opt/homebrew/bin/whisper-cpp", "/usr/local/bin/whisper-cpp",
                           "/usr/bin/whisper-cli", "/home/linuxbrew/.linuxbrew/bin/whisper-cli",
                           "/usr/bin/whisper-cpp", "/home/linuxbrew/.linuxbrew/bin/whisper-cpp"}));
    // Only the first three Parakeet entries are fixed here; the home .local/bin one is third.
    EXPECT_EQ(ParakeetRuntime::candidates(storage()).mid(0, 3),
              (QStringList{r + "/parakeet", r + "/parakeet-cli/parakeet",
                           paths.home + "/.local/bin/parakeet"}));
    EXPECT_EQ(
        VoxtralRuntime::uvCandidates(storage()),
        (QStringList{paths.home + "/.local/bin/uv", "/opt/homebrew/bin/uv", "/usr/local/bin/uv",
                     "/usr/bin/uv", "/home/linuxbrew/.linuxbrew/bin/uv"}));
    // Without a resource folder its entries are left out.
    paths.resources.clear();
    // With the resource folder cleared, its two entries vanish, so the list starts at the next
    // fixed location.
    EXPECT_EQ(WhisperRuntime::candidates(storage()).first(), "/opt/homebrew/bin/whisper-cli");
}

TEST_F(ModelStorageTest, RuntimeMustBeAnExecutableFileAtACandidate) {
    // Something on PATH is not looked at.
    const QString onPath = paths.root() + "/pathbin";
    writeFile(onPath + "/whisper-cli", 10, true);
    // An executable placed only on PATH is not found, because only the candidate list is checked.
    qputenv("PATH", (onPath + ":" + qgetenv("PATH")).toLocal8Bit());
    EXPECT_FALSE(WhisperRuntime::executableURL(storage()));

    writeFile(paths.resources + "/whisper.cpp/whisper-cli", 10, false); // not executable
    // A non-executable file at the second candidate and a folder at the first are both skipped.
    QDir().mkpath(paths.resources + "/whisper-cli");                    // a folder
    EXPECT_FALSE(WhisperRuntime::executableURL(storage()));

    ::chmod(QFile::encodeName(paths.resources + "/whisper.cpp/whisper-cli").constData(), 0755);
    // Once the execute bit is set, the second candidate is returned even though a folder sits at
    // the first.
    EXPECT_EQ(WhisperRuntime::executableURL(storage()),
              paths.resources + "/whisper.cpp/whisper-cli");

    writeFile(paths.home + "/.local/bin/voxmlx", 10, true);
    // voxmlx in ~/.local/bin is found for Voxtral.
    EXPECT_EQ(VoxtralRuntime::executableURL(storage()), paths.home + "/.local/bin/voxmlx");
}

TEST_F(ModelStorageTest, FolderModelsNeedTheirFiles) {
    const STTModel int8 = byId("parakeet-tdt-0.6b-v3-int8");
    const STTModel fp16 = byId("parakeet-tdt-0.6b-v3-fp16");
    const STTModel voxtral = byId("voxtral-mini-realtime-6bit");
    const QString int8Dir = models() + "/parakeet-tdt-0.6b-v3-int8";
    const QString fp16Dir = models() + "/parakeet-tdt-0.6b-v3-fp16";

    // The INT8 folder needs vocab.txt, both int8 ONNX files and config.json. Until config.json
    // exists the status is "Download"; after that it becomes "Needs runtime", because no Parakeet
    // runtime is placed.
    for (const char* f : {"vocab.txt", "encoder-model.int8.onnx", "decoder_joint-model.int8.onnx"})
        writeFile(int8Dir + "/" + f);
    EXPECT_FALSE(int8.isDownloaded(storage())); // no config.json
    EXPECT_EQ(int8.statusText(storage()), "Download");
    writeFile(int8Dir + "/config.json");
    EXPECT_TRUE(int8.isDownloaded(storage()));
    EXPECT_EQ(int8.statusText(storage()), "Needs runtime");

    // FP16 holding only the INT8 files is not downloaded.
    for (const char* f :
         {"vocab.txt", "config.json", "encoder-model.int8.onnx", "decoder_joint-model.int8.onnx"})
        writeFile(fp16Dir + "/" + f);
    // The required file names depend on the variant, so FP16 is not satisfied by INT8 files.
    EXPECT_FALSE(fp16.isDownloaded(storage()));
    EXPECT_TRUE(fp16.needsDownload(storage()));

    // For Voxtral, tokenizer_config.json in the folder named by fileName is enough here.
    writeFile(models() + "/voxtral-mini-4b-realtime-6bit/tokenizer_config.json");
    EXPECT_TRUE(voxtral.isDownloaded(storage()));
    EXPECT_FALSE(voxtral.needsDownload(storage()));
    // The folder name, not the id, is what counts.
    EXPECT_FALSE(QFileInfo::exists(models() + "/voxtral-mini-realtime-6bit"));

    // Checks refuse a model of another engine.
    EXPECT_FALSE(ParakeetRuntime::modelExists(storage(), voxtral));
    EXPECT_FALSE(VoxtralRuntime::modelExists(storage(), int8));
}

TEST_F(ModelStorageTest, WhisperStatusFollowsFileAndRuntime) {
    const STTModel tiny = byId("whisper-tiny-en-q5");
    struct Step {
        bool file, runtime;
        bool downloaded, runtimeAvailable, available, needsDownload;
        const char* status;
    };
    // With whisper.cpp built in, whisper-cli makes no difference.
    const bool builtIn = WhisperRuntime::isBuiltIn();
    // Columns: file and runtime placed, then downloaded, runtime available, available (downloaded
    // and runtime), needsDownload (not downloaded), and status. In the second row without built-in
    // whisper.cpp, the file exists but whisper-cli does not, so the status is "Needs runtime".
    const Step steps[] = {
        {false, false, false, builtIn, false, true, "Download"},
        {true, false, true, builtIn, builtIn, false, builtIn ? "Ready" : "Needs runtime"},
        {true, true, true, true, true, false, "Ready"},
        {false, true, false, true, false, true, "Download"},
    };
    const QString file = models() + "/ggml-tiny.en-q5_1.bin";
    const QString runtime = paths.resources + "/whisper-cli";
    for (const auto& s : steps) {
        // Both files are removed first, so each step depends only on its own flags.
        QFile::remove(file);
        QFile::remove(runtime);
        if (s.file)
            writeFile(file);
        if (s.runtime)
            writeFile(runtime, 10, true);
        SCOPED_TRACE(s.status);
        EXPECT_EQ(tiny.isDownloaded(storage()), s.downloaded);
        EXPECT_EQ(tiny.isRuntimeAvailable(storage()), s.runtimeAvailable);
        EXPECT_EQ(tiny.isAvailable(storage()), s.available);
        EXPECT_EQ(tiny.needsDownload(storage()), s.needsDownload);
        EXPECT_EQ(tiny.statusText(storage()), s.status);
    }
    // For Whisper, localModelURL is the models folder plus fileName; a live model has none.
    EXPECT_EQ(tiny.localModelURL(storage()), file);
    EXPECT_FALSE(byId("apple-en-US-ondevice").localModelURL(storage()));
}

TEST_F(ModelStorageTest, LiveModelsDependOnTheRecognizer) {
    const STTModel onDevice = byId("apple-en-US-ondevice");
    const STTModel server = byId("apple-en-US-server");
    const STTModel german = byId("apple-de-DE-ondevice");
    // No recognizer is registered for the locale, so the status is "Unavailable".
    EXPECT_EQ(onDevice.statusText(storage()), "Unavailable"); // no recognizer at all
    // The on-device model needs the recognizer's onDevice flag; the server model needs its
    // available flag. Both flags are read at each query, so flipping them swaps the results.
    auto recognizer = recognizers.add("en-US", /*onDevice=*/false, /*available=*/true);
    EXPECT_FALSE(onDevice.isAvailable(storage()));
    EXPECT_TRUE(server.isAvailable(storage()));
    recognizer->onDevice = true;
    recognizer->available = false;
    EXPECT_EQ(onDevice.statusText(storage()), "Ready");
    EXPECT_EQ(server.statusText(storage()), "Unavailable");
    // No de-DE recognizer was added.
    EXPECT_EQ(german.statusText(storage()), "Unavailable");
    for (const auto& m : {onDevice, server, german}) {
        // Live models never need a download and always report a runtime; only availability varies.
        EXPECT_TRUE(m.isDownloaded(storage()));
        EXPECT_TRUE(m.isRuntimeAvailable(storage()));
        EXPECT_FALSE(m.needsDownload(storage()));
    }
    // Without a factory the folder is unchanged, but live models are unavailable.
    EXPECT_TRUE(ModelStorage(paths, nullptr).modelsDirectory() == models());
    EXPECT_FALSE(onDevice.isAvailable(ModelStorage(paths, nullptr)));
}

TEST_F(ModelStorageTest, DiskSizeCountsAllocatedBytesOfVisibleFiles) {
    const STTModel tiny = byId("whisper-tiny-en-q5");
    const STTModel int8 = byId("parakeet-tdt-0.6b-v3-int8");
    // With no file yet, the catalog's downloadSize text is shown; with the full file, the
    // formatter gives "32.2 MB".
    EXPECT_EQ(tiny.diskSizeText(storage()), "32 MB");
    EXPECT_EQ(byId("apple-en-US-ondevice").diskSizeText(storage()), "built-in");

    writeFile(models() + "/ggml-tiny.en-q5_1.bin", 32166155);
    EXPECT_EQ(tiny.diskSizeText(storage()), "32.2 MB");

    QDir().mkpath(models() + "/parakeet-tdt-0.6b-v3-int8");
    // An empty folder measures "Zero KB" but still shows "Download", because the model's files are
    // missing.
    EXPECT_EQ(int8.diskSizeText(storage()), "Zero KB");
    EXPECT_EQ(int8.statusText(storage()), "Download");

    writeFile(models() + "/parakeet-tdt-0.6b-v3-int8/sub/a.onnx", 2000000);
    // Dot-named files and everything under dot-named folders are excluded, so the 18000000 hidden
    // bytes are not counted.
    writeFile(models() + "/parakeet-tdt-0.6b-v3-int8/.cache/hidden", 9000000);
    writeFile(models() + "/parakeet-tdt-0.6b-v3-int8/.hidden", 9000000);
    const auto bytes = ModelStorage::diskUsageBytes(models() + "/parakeet-tdt-0.6b-v3-int8");
    ASSERT_TRUE(bytes);
    // The range allows for block-rounded allocated size above the 2000000 written bytes.
    EXPECT_GE(*bytes, 2000000);
    EXPECT_LT(*bytes, 2100000);
    EXPECT_EQ(int8.diskSizeText(storage()), "2 MB");
    // A missing path gives nullopt rather than zero.
    EXPECT_FALSE(ModelStorage::diskUsageBytes(models() + "/missing"));
}

TEST_F(ModelStorageTest, FootprintAndTooltipTexts) {
    const STTModel first = availableModels().first();
    // The footprint text is "Disk X, RAM Y"; live models read "built-in" and "system".
    EXPECT_EQ(first.footprintText(storage()), "Disk built-in, RAM system");
    // The tooltip joins the name, the engine sentence, the speed and accuracy ranks out of 5, the
    // accuracy label and the footprint.
    EXPECT_EQ(
        first.tooltipText(storage()),
        "Built-in Speech English (US) - On-Device. Uses the built-in live speech recognizer. Speed "
        "5/5, accuracy 3/5, medium WER. Disk built-in, RAM system.");
    EXPECT_EQ(byId("whisper-tiny-en-q5").tooltipText(storage()),
              "Whisper Tiny English Q5_1. Runs through whisper.cpp after recording stops. GGML "
              "downloads are size and SHA-256 verified. Speed 5/5, accuracy 2/5, higher WER. Disk "
              "32 MB, RAM ~0.3 GB.");
    EXPECT_TRUE(byId("parakeet-tdt-0.6b-v3-fp16")
                    .tooltipText(storage())
                    .contains("Runs through parakeet-cli after recording stops. Parakeet's "
                              "downloader verifies ONNX files by SHA-256. Speed 3/5"));
    EXPECT_TRUE(byId("voxtral-mini-realtime-6bit")
                    .tooltipText(storage())
                    .endsWith("top-tier WER. Disk 3.62 GB, RAM ~6 GB."));
}
