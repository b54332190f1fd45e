// WhisperLibrary: whisper.cpp in this process, on model files with random weights
// (WhisperModelWriter): what it keeps loaded and for how long, damaged files, cancelling.
#include "AudioFixture.h"
#include "FakeMainQueue.h"
#include "WhisperModelWriter.h"
#include "engine/LocalTranscriber.h"
#include "engine/TranscriptionError.h"
#include "whisper/WhisperLibrary.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <thread>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Two seconds of a tone and a noise burst, at 16 kHz.
std::vector<float> speechLikeSamples() {
    std::vector<float> samples(32000);
    unsigned state = 12345;
    for (size_t i = 0; i < samples.size(); ++i) {
        state = state * 1103515245u + 12345u;
        const float noise = float((state >> 16) & 0x7fff) / 32768.0f - 0.5f;
        samples[i] = 0.3f * std::sin(float(i) * 0.08f) + 0.1f * noise;
    }
    return samples;
}

class WhisperLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        writeModel(modelA(), 7);
    }
    QString modelA() const { return dir.filePath("ggml-a.bin"); }
    QString modelB() const { return dir.filePath("ggml-b.bin"); }
    void writeModel(const QString& path, std::uint32_t seed) {
        QString error;
        ASSERT_TRUE(writeWhisperModel(path, WhisperModelShape::tiny(), seed, &error))
            << error.toStdString();
    }
    // The text, or the message it threw.
    QString run(const QString& model, const ProcessCancellation* cancel = nullptr) {
        try {
            return whisper->transcribe(model, QStringLiteral("en"), samples, cancel, {});
        } catch (const TranscriptionError& e) {
            return QStringLiteral("error: ") + e.localizedDescription();
        }
    }

    QTemporaryDir dir;
    FakeMainQueue queue;
    std::shared_ptr<WhisperLibrary> whisper = std::make_shared<WhisperLibrary>(&queue, 30.0);
    const std::vector<float> samples = speechLikeSamples();
};

} // namespace

TEST_F(WhisperLibraryTest, TheModelIsLoadedOnceAndGivesTheSameTextEachTime) {
    const QString first = run(modelA());
    EXPECT_FALSE(first.startsWith("error:")) << first.toStdString();
    EXPECT_EQ(whisper->loadedModelPath(), modelA());
    EXPECT_EQ(run(modelA()), first);
    EXPECT_EQ(whisper->loadCount(), 1);

    // Two runs at once, each on a state of its own, agree with the single one.
    QString a, b;
    std::thread other([&] { a = run(modelA()); });
    b = run(modelA());
    other.join();
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, first);
    EXPECT_EQ(whisper->loadCount(), 1);
}

TEST_F(WhisperLibraryTest, AnIdleModelIsReleasedAfterThirtySecondsAndLoadedAgainWhenUsed) {
    run(modelA());
    queue.runPending();
    queue.advance(20);
    // A run in between starts the countdown again.
    run(modelA());
    queue.runPending();
    queue.advance(29.5);
    EXPECT_EQ(whisper->loadedModelPath(), modelA());
    queue.advance(1);
    EXPECT_EQ(whisper->loadedModelPath(), QString());
    EXPECT_EQ(whisper->loadCount(), 1);

    run(modelA());
    EXPECT_EQ(whisper->loadCount(), 2);
    EXPECT_EQ(whisper->loadedModelPath(), modelA());
}

TEST_F(WhisperLibraryTest, AnotherModelOrAChangedFileIsLoadedInsteadAndReleaseFreesAtOnce) {
    writeModel(modelB(), 8);
    const QString textA = run(modelA());
    const QString textB = run(modelB());
    EXPECT_EQ(whisper->loadedModelPath(), modelB());
    EXPECT_EQ(whisper->loadCount(), 2);
    EXPECT_NE(textA, textB);

    // The file of A replaced by other weights: the old model is not used.
    writeModel(modelA(), 8);
    EXPECT_EQ(run(modelA()), textB);
    EXPECT_EQ(whisper->loadCount(), 3);

    whisper->releaseModel();
    EXPECT_EQ(whisper->loadedModelPath(), QString());
}

TEST_F(WhisperLibraryTest, MissingOrDamagedFilesEndWithAMessage) {
    QFile intact(modelA());
    ASSERT_TRUE(intact.open(QIODevice::ReadOnly));
    const QByteArray bytes = intact.readAll();
    QByteArray renamed = bytes;
    renamed.replace("encoder.conv1.weight", "encoder.convX.weight");
    struct Case {
        const char* what;
        QByteArray bytes; // empty: no file
        QString message;
    };
    const Case cases[] = {
        {"no file", {}, "error: Cannot read the model file ggml-x.bin: No such file or directory."},
        {"cut in half", bytes.left(bytes.size() / 2),
         "error: Whisper cannot use the model file ggml-x.bin: it ends inside the tensor "
         "decoder.token_embedding.weight. Download the model again."},
        {"an unknown tensor", renamed,
         "error: Whisper cannot use the model file ggml-x.bin: whisper.cpp refused it. "
         "Download the model again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("ggml-x.bin");
        QFile::remove(path);
        if (!c.bytes.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        EXPECT_EQ(run(path), c.message);
        EXPECT_EQ(whisper->loadedModelPath(), QString());
    }
    // A good file afterwards still works.
    EXPECT_FALSE(run(modelA()).startsWith("error:"));
}

TEST_F(WhisperLibraryTest, ACancelledRunEndsWithTheCancellationMessage) {
    const QString cancelled = QStringLiteral("error: ") + LocalTranscriber::cancelledMessage;
    ProcessCancellation before;
    before.cancel();
    EXPECT_EQ(run(modelA(), &before), cancelled);
    EXPECT_EQ(whisper->loadCount(), 0);

    // Cancelled while whisper.cpp computes: the model is in, the run is under way.
    ProcessCancellation during;
    std::thread canceller([&] {
        while (whisper->loadedModelPath().isEmpty())
            std::this_thread::yield();
        during.cancel();
    });
    const QString result = run(modelA(), &during);
    canceller.join();
    EXPECT_EQ(result, cancelled);
    // The model stays for the next dictation.
    EXPECT_EQ(whisper->loadedModelPath(), modelA());
    EXPECT_FALSE(run(modelA()).startsWith("error:"));
}
