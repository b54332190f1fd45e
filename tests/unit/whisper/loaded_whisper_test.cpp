// The whisper runtime as the program has it: from its own library, loaded at the first
// transcription. What that library throws reaches the caller as the engine's error, and a
// library that cannot be loaded says so instead of crashing.
#include "WhisperModelWriter.h"
#include "engine/LoadedWhisper.h"
#include "engine/TranscriptionError.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Transcribes 16000 zero samples in English with no cancellation and returns the text, or "error:
// " and the engine's message, so failures compare as strings.
QString run(InProcessWhisper& whisper, const QString& model) {
    const std::vector<float> silence(16000, 0.0f);
    try {
        return whisper.transcribe(model, QStringLiteral("en"), silence, nullptr, {});
    } catch (const TranscriptionError& e) {
        return QStringLiteral("error: ") + e.localizedDescription();
    }
}

} // namespace

TEST(LoadedWhisper, NoLibraryMeansNoBuiltInRuntimeAndABrokenOneSaysWhy) {
    QTemporaryDir dir;
    // A library path with no file gives no runtime at all.
    EXPECT_EQ(makeLoadedWhisper(dir.filePath("absent.so").toStdString(), nullptr), nullptr);

    const QString broken = dir.filePath("quorvane-whisper.so");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared object\n");
    file.close();
    // A file that exists but is no shared object still gives a runtime; the load fails only at the
    // first transcription.
    const auto whisper = makeLoadedWhisper(broken.toStdString(), nullptr);
    ASSERT_NE(whisper, nullptr);
    // A second attempt reports the same load error, naming the path, rather than crashing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(run(*whisper, dir.filePath("ggml-tiny.bin"))
                        .startsWith("error: The built-in whisper runtime could not be loaded: "
                                    "cannot load " +
                                    broken))
            << run(*whisper, dir.filePath("ggml-tiny.bin")).toStdString();
    }
    // After a failed load no model counts as loaded, and releasing then is still allowed.
    EXPECT_EQ(whisper->loadedModelPath(), QString());
    whisper->releaseModel();
}

TEST(LoadedWhisper, TheProgramsWhisperLibraryRunsAModelAndReportsItsErrors) {
    QTemporaryDir dir;
    // QUORVANE_WHISPER_MODULE_PATH is the build's path to the program's own whisper library.
    const auto whisper = makeLoadedWhisper(QUORVANE_WHISPER_MODULE_PATH, nullptr);
    ASSERT_NE(whisper, nullptr);
    // A missing model file is named by its file name only.
    EXPECT_EQ(run(*whisper, dir.filePath("ggml-x.bin")),
              "error: Cannot read the model file ggml-x.bin: No such file or directory.");

    const QString model = dir.filePath("ggml-tiny.bin");
    QString error;
    ASSERT_TRUE(test::writeWhisperModel(model, test::WhisperModelShape::tiny(), 7, &error))
        << error.toStdString();
    const QString text = run(*whisper, model);
    EXPECT_FALSE(text.startsWith("error:")) << text.toStdString();
    // The model stays loaded after a run, under the path it was given, until released.
    EXPECT_EQ(whisper->loadedModelPath(), model);
    whisper->releaseModel();
    EXPECT_EQ(whisper->loadedModelPath(), QString());
}
