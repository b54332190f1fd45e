#include "models/ModelCatalog.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QStringList ids(const QList<STTModel>& models) {
    QStringList list;
    for (const auto& m : models)
        list << m.id();
    return list;
}

} // namespace

TEST(Catalog, HoldsTwentyTwoUniqueRecordsInOrder) {
    const auto& all = availableModels();
    ASSERT_EQ(all.size(), 22);
    EXPECT_EQ(all.first().id(), "apple-en-US-ondevice");
    EXPECT_EQ(all.last().id(), "voxtral-mini-realtime-6bit");
    const QStringList list = ids(all);
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), 22);
    int apple = 0, whisper = 0, parakeet = 0, voxtral = 0;
    for (const auto& m : all) {
        apple += m.isAppleSpeech();
        whisper += m.isLocalWhisper();
        parakeet += m.isLocalParakeet();
        voxtral += m.isLocalVoxtral();
    }
    EXPECT_EQ(apple, 11);
    EXPECT_EQ(whisper, 8);
    EXPECT_EQ(parakeet, 2);
    EXPECT_EQ(voxtral, 1);
}

TEST(Catalog, QuickChoicesAreTheThirteenFlaggedRecords) {
    const QStringList quick = ids(quickModelChoices());
    ASSERT_EQ(quick.size(), 13);
    EXPECT_EQ(quick.mid(0, 3),
              (QStringList{"apple-en-US-ondevice", "apple-en-GB-ondevice", "whisper-tiny-en-q5"}));
    EXPECT_EQ(quick.last(), "voxtral-mini-realtime-6bit");
    EXPECT_FALSE(quick.contains("apple-en-US-server"));
}
