// The layout check that stands between a model file and whisper.cpp's loader, on files
// written by WhisperModelWriter and then cut or damaged the way copied files are.
#include "WhisperModelWriter.h"
#include "engine/WhisperModelFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class WhisperModelFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(writeWhisperModel(path(), WhisperModelShape::tiny(), 7, &error))
            << error.toStdString();
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        intact = f.readAll();
    }
    QString path() const { return dir.filePath("model.bin"); }
    // Writes bytes as the model file and reads its layout back.
    std::optional<WhisperModelFile::Layout> check(const QByteArray& bytes, QString* why) {
        QFile f(dir.filePath("damaged.bin"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return WhisperModelFile::read(f.fileName(), why);
    }
    // bytes with the 32-bit value at offset replaced.
    QByteArray withInt32(qsizetype offset, qint32 value) const {
        QByteArray bytes = intact;
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return bytes;
    }

    QTemporaryDir dir;
    QByteArray intact;
};

// Offsets in the tiny model: magic, 11 header values, the mel filter sizes and values
// (80 x 201 floats), the word count, then the words.
constexpr qsizetype kHeader = 4;
constexpr qsizetype kFilters = kHeader + 11 * 4;
constexpr qsizetype kWords = kFilters + 8 + 80 * 201 * 4;
constexpr qsizetype kFirstWord = kWords + 4;

} // namespace

TEST_F(WhisperModelFileTest, AnIntactFileHasTheLayoutItWasWrittenWith) {
    QString why;
    const auto layout = WhisperModelFile::read(path(), &why);
    ASSERT_TRUE(layout) << why.toStdString();
    EXPECT_EQ(layout->vocabularySize, 51864);
    EXPECT_EQ(layout->audioState, 32);
    EXPECT_EQ(layout->audioLayers, 1);
    EXPECT_EQ(layout->textLayers, 1);
    EXPECT_EQ(layout->tensors, 7 + 15 + 4 + 24);
    // The token embedding alone: 32 x 51864 16-bit weights.
    EXPECT_GT(layout->weightBytes, 32 * 51864 * 2);
}

TEST_F(WhisperModelFileTest, ATruncatedFileIsRefusedWhereverItEnds) {
    const qsizetype cuts[] = {0,
                              3,
                              kHeader + 10,
                              kFilters + 6,
                              kWords + 2,
                              kFirstWord + 5,
                              intact.size() / 2,
                              intact.size() - 1};
    for (qsizetype cut : cuts) {
        SCOPED_TRACE(cut);
        QString why;
        EXPECT_FALSE(check(intact.left(cut), &why));
        EXPECT_FALSE(why.isEmpty());
    }
    QString why;
    EXPECT_FALSE(check(intact.left(intact.size() - 1), &why));
    EXPECT_EQ(why, "it ends inside the tensor decoder.blocks.0.cross_attn.out.bias");
}

TEST_F(WhisperModelFileTest, DamagedCountsAndLengthsAreRefusedBeforeTheLoaderSeesThem) {
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* why;
    };
    // The first tensor's header follows the 300 words " ", " word1" .. " word299".
    qsizetype firstTensor = kFirstWord + 4 + 1;
    for (int i = 1; i < 300; ++i)
        firstTensor += 4 + QByteArray(" word").size() + QByteArray::number(i).size();
    const Case cases[] = {
        {"not a model", QByteArray("RIFF....WAVEfmt ") + intact.mid(16),
         "it is no whisper.cpp model"},
        {"a vocabulary of two billion", withInt32(kHeader, 0x7fffffff),
         "its header names dimensions no whisper model has"},
        {"states that differ", withInt32(kHeader + 6 * 4, 64),
         "its header names dimensions no whisper model has"},
        {"a mel filter of a billion bins", withInt32(kFilters + 4, 1 << 30),
         "its mel filters are damaged"},
        {"more words than the model has", withInt32(kWords, 60000), "its vocabulary is damaged"},
        {"a word of 4 GB", withInt32(kFirstWord, -1), "its vocabulary is damaged"},
        // The space, which whisper.cpp looks up by name, renamed.
        {"no space word",
         [&] {
             QByteArray b = intact;
             b[kFirstWord + 4] = 'x';
             return b;
         }(),
         "its vocabulary has no space"},
        {"a tensor of seven dimensions", withInt32(firstTensor, 7), "a tensor's header is damaged"},
        {"a negative name length", withInt32(firstTensor + 4, -5), "a tensor's header is damaged"},
        {"an unknown weight type", withInt32(firstTensor + 8, 99), "a tensor's header is damaged"},
        {"a dimension of zero", withInt32(firstTensor + 12, 0), "a tensor's header is damaged"},
        {"bytes after the last tensor", intact + QByteArray(40, '\0'),
         "a tensor's header is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        EXPECT_FALSE(check(c.bytes, &why));
        EXPECT_EQ(why, c.why);
    }
}

TEST_F(WhisperModelFileTest, AFileMissingTensorsOrRepeatingOneIsRefused) {
    // Cut after the encoder's positional embedding: a whole tensor short of the model.
    const qsizetype afterFirstTensor = intact.indexOf("encoder.conv1.weight") - 3 * 4 - 3 * 4;
    QString why;
    EXPECT_FALSE(check(intact.left(afterFirstTensor), &why));
    EXPECT_EQ(why, "it holds 1 of the model's 50 tensors");

    // The last tensor written twice: whisper.cpp would leave another one unloaded.
    const qsizetype lastStart = intact.lastIndexOf("decoder.blocks.0.cross_attn.out.bias") - 4 * 4;
    EXPECT_FALSE(check(intact + intact.mid(lastStart), &why));
    EXPECT_EQ(why, "the tensor decoder.blocks.0.cross_attn.out.bias is damaged");
}
