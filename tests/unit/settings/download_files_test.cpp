// The pieces the download manager stands on: the digest, the temporary file, and the
// argument lists of the outside downloaders.
#include "models/ModelCatalog.h"
#include "models/ModelPreferences.h"
#include "platform/Sha256File.h"
#include "platform/UniqueFd.h"
#include "settings/ExternalDownloadCommand.h"
#include "settings/PartialDownloadFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

std::optional<QString> digestOf(const QByteArray& bytes, QTemporaryDir& dir) {
    const QString path = dir.filePath("f");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    const UniqueFd fd{::open(QFile::encodeName(path).constData(), O_RDONLY)};
    return sha256Hex(fd.get());
}

TEST(Sha256File, MatchesKnownDigestsAndOtherImplementationsAcrossChunkBorders) {
    QTemporaryDir dir;
    EXPECT_EQ(digestOf("", dir),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digestOf("abc", dir),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    for (const qint64 size : {qint64(1 << 20) - 1, qint64(1 << 20), qint64(1 << 20) + 1,
                              qint64(3 << 20) + 17}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 131) ^ (i >> 11));
        EXPECT_EQ(digestOf(bytes, dir),
                  QString::fromLatin1(
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
            << size;
    }
}

TEST(Sha256File, ReportsReadErrorsAndStops) {
    QString error;
    EXPECT_FALSE(sha256Hex(-1, &error));
    EXPECT_EQ(error, "Bad file descriptor");

    QTemporaryDir dir;
    QFile f(dir.filePath("g"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3 << 20, 'a'));
    f.close();
    const UniqueFd fd{::open(QFile::encodeName(dir.filePath("g")).constData(), O_RDONLY)};
    int asked = 0;
    error = "unchanged";
    EXPECT_FALSE(sha256Hex(fd.get(), &error, [&] { return ++asked == 2; }));
    EXPECT_EQ(asked, 2); // stopped after the first chunk
    EXPECT_TRUE(error.isEmpty());
}

TEST(PartialDownloadFile, IsHiddenAndGoesAwayUnlessMovedIntoPlace) {
    QTemporaryDir dir;
    QString path;
    {
        PartialDownloadFile file(dir.path());
        ASSERT_TRUE(file.isOpen()) << file.error().toStdString();
        path = file.path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(".quorvane-download-"));
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path));

    {
        PartialDownloadFile file(dir.path());
        ASSERT_EQ(::write(file.fd(), "model", 5), 5);
        QString error;
        ASSERT_TRUE(file.moveTo(dir.filePath("ggml-x.bin"), &error)) << error.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ggml-x.bin"});

    PartialDownloadFile missing(dir.filePath("no-such-folder"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(PartialDownloadFile, LeftoverSweepSparesHeldFilesAndOtherNames) {
    QTemporaryDir dir;
    auto touch = [&](const QString& name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(".quorvane-download-old1");
    touch(".quorvane-download-old2");
    touch("ggml-base.en-q5_1.bin");
    touch(".quorvane-downloaded"); // not our prefix
    ASSERT_TRUE(QDir(dir.path()).mkdir(".quorvane-download-folder"));
    PartialDownloadFile held(dir.path());
    EXPECT_EQ(PartialDownloadFile::removeLeftovers(dir.path()), 2);
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden |
                                                  QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected{".quorvane-download-folder", ".quorvane-downloaded",
                         QFileInfo(held.path()).fileName(), "ggml-base.en-q5_1.bin"};
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST(ExternalDownloadCommand, ParakeetGetsFp16OnlyForTheFp16Model) {
    const auto int8 = ModelPreferences::modelFor("parakeet-tdt-0.6b-v3-int8");
    const auto fp16 = ModelPreferences::modelFor("parakeet-tdt-0.6b-v3-fp16");
    ASSERT_TRUE(int8 && fp16);
    EXPECT_EQ(ExternalDownloadCommand::parakeetArguments(*int8, "/m/p"),
              (QStringList{"download", "--model-dir", "/m/p"}));
    EXPECT_EQ(ExternalDownloadCommand::parakeetArguments(*fp16, "/m/p"),
              (QStringList{"download", "--model-dir", "/m/p", "--fp16"}));
}

TEST(ExternalDownloadCommand, VoxtralProgramTextAndItsEscaping) {
    EXPECT_EQ(ExternalDownloadCommand::voxtralPythonProgram("/home/u/Models/voxtral"),
              "from huggingface_hub import snapshot_download; "
              "snapshot_download('mlx-community/Voxtral-Mini-4B-Realtime-6bit', "
              "local_dir='/home/u/Models/voxtral', local_dir_use_symlinks=False)");
    const QList<QPair<QString, QString>> table{
        {"plain", "plain"},
        {"it's", "it\\'s"},
        {"a\\b", "a\\\\b"},
        {"two\nlines", "two\\nlines"},
        {"cr\rhere", "cr\\rhere"},
        {"\\'", "\\\\\\'"},
        {"ü and \"double\"", "ü and \"double\""},
    };
    for (const auto& [in, out] : table)
        EXPECT_EQ(ExternalDownloadCommand::pythonSingleQuotedContent(in), out)
            << in.toStdString();
    EXPECT_EQ(ExternalDownloadCommand::voxtralArguments("/f").mid(0, 5),
              (QStringList{"run", "--with", "huggingface-hub", "python", "-c"}));
    EXPECT_EQ(ExternalDownloadCommand::voxtralArguments("/f").size(), 6);
}

} // namespace
