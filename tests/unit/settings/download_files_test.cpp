// The pieces the download manager stands on: the digest, the temporary file and folder, the
// removal that never follows links, the lock on a model's name, and the argument lists of the
// outside downloaders.
#include "downloads/ExternalDownloadCommand.h"
#include "downloads/GrowingFileDigest.h"
#include "downloads/ModelDownloadLock.h"
#include "downloads/PartialDownloadFile.h"
#include "downloads/PartialDownloadFolder.h"
#include "downloads/RemoveTree.h"
#include "models/ModelCatalog.h"
#include "models/ModelPreferences.h"
#include "platform/Sha256File.h"
#include "platform/UniqueFd.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvane;

namespace {

// Writes the bytes to the file "f" in dir, truncating whatever an earlier call left there, then
// hashes the file through a fresh read-only descriptor. The file is closed before it is reopened,
// so the hash sees every byte written.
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
    // The sizes sit one below, at, and one above 1 MiB, plus 3 MiB + 17 bytes (3145745), so a
    // chunk border falls inside, on, or just past the end of the data. Each byte mixes its
    // position (i * 131) with i >> 11, so a chunk that is dropped, repeated or out of order
    // changes the digest.
    for (const qint64 size :
         {qint64(1 << 20) - 1, qint64(1 << 20), qint64(1 << 20) + 1, qint64(3 << 20) + 17}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 131) ^ (i >> 11));
        // Qt's own SHA-256 of the same bytes is the reference, so the streamed file hash must
        // agree with a one-shot hash of the whole buffer.
        EXPECT_EQ(digestOf(bytes, dir),
                  QString::fromLatin1(
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
            << size;
    }
}

TEST(Sha256File, ReportsReadErrorsAndStops) {
    QString error;
    // With an invalid descriptor the first read fails, and the error text is the system's message
    // for that errno.
    EXPECT_FALSE(sha256Hex(-1, &error));
    EXPECT_EQ(error, "Bad file descriptor");

    QTemporaryDir dir;
    QFile f(dir.filePath("g"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 3 MiB of data leaves more than one chunk still unread when the stop request comes, so the
    // early stop cannot be confused with reaching the end of the file.
    f.write(QByteArray(3 << 20, 'a'));
    f.close();
    const UniqueFd fd{::open(QFile::encodeName(dir.filePath("g")).constData(), O_RDONLY)};
    int asked = 0;
    error = "unchanged";
    // The third argument is asked before each chunk whether to stop. It answers true on its second
    // call, so exactly one chunk is hashed.
    EXPECT_FALSE(sha256Hex(fd.get(), &error, [&] { return ++asked == 2; }));
    EXPECT_EQ(asked, 2); // stopped after the first chunk
    // A stopped hash returns no digest and clears the error, which "unchanged" would otherwise
    // still hold. An empty error tells a stop apart from a read failure.
    EXPECT_TRUE(error.isEmpty());
}

// The digest thread's single report.
struct DigestReport {
    // A promise can be set only once: a second report from the digest would make set_value throw
    // std::future_error and fail the test.
    std::promise<std::pair<std::optional<QString>, QString>> promise;
    // The callback captures this, so the DigestReport must outlive the GrowingFileDigest that
    // holds the callback. Each test declares the report outside the digest's scope for that
    // reason.
    GrowingFileDigest::Done done() {
        return [this](const std::optional<QString>& digest, const QString& error) {
            promise.set_value({digest, error});
        };
    }
    // get_future may be called only once per promise, so wait() is called once per report. The
    // ten-second bound turns a digest that never reports into a test failure instead of a hang.
    std::pair<std::optional<QString>, QString> wait() {
        auto future = promise.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }
};

TEST(GrowingFileDigest, HashesTheFileAsItGrowsEvenWhenTheMarkRunsAhead) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("growing"));
    // The descriptor is declared before the digest, so it outlives the digest's thread, which
    // reads through it.
    const UniqueFd fd{::open(path.constData(), O_RDWR | O_CREAT, 0600)};
    QByteArray all;
    DigestReport report;
    {
        GrowingFileDigest digest(fd.get(), report.done());
        // Pieces that straddle the 1 MiB chunks; one mark announced before its bytes exist.
        const qint64 sizes[] = {700000, 1048576, 3, 2500000, 1};
        // Running totals after each piece are 700000, 1748576, 1748579, 4248579 and 4248580. The
        // second piece therefore crosses the first 1 MiB border and ends past the second, and the
        // last byte starts a new chunk.
        qint64 written = 0;
        for (const qint64 n : sizes) {
            QByteArray piece(n, Qt::Uninitialized);
            for (qint64 i = 0; i < n; ++i)
                piece[i] = char((written + i) * 7 + (written + i) / 4099);
            // Before the 2500000-byte piece is written, the mark is set to 1748579 + 10485760 =
            // 12234339. That is far past both the bytes on disk and the final length, yet the
            // digest must still read only what the file really holds.
            if (n == 2500000)
                digest.advance(written + 10 * 1048576); // ahead of the file
            ASSERT_EQ(::write(fd.get(), piece.constData(), size_t(n)), n);
            written += n;
            all += piece;
            digest.advance(written);
        }
        // finish() gives the final length. The report that follows must be the digest of exactly
        // the 4248580 bytes written.
        digest.finish(written);
        const auto [hex, error] = report.wait();
        EXPECT_EQ(hex, QString::fromLatin1(
                           QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex()));
        EXPECT_TRUE(error.isEmpty());
    }
}

TEST(GrowingFileDigest, AFileShorterThanAnnouncedFailsAndAStoppedDigestSaysNothing) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("short"));
    const UniqueFd fd{::open(path.constData(), O_RDWR | O_CREAT, 0600)};
    ASSERT_EQ(::write(fd.get(), "abc", 3), 3);
    DigestReport report;
    {
        GrowingFileDigest digest(fd.get(), report.done());
        // Only 3 bytes exist but 5 are announced, so the digest must report failure with no hex
        // value instead of hashing the short file.
        digest.finish(5);
        const auto [hex, error] = report.wait();
        EXPECT_FALSE(hex);
        EXPECT_EQ(error, "The file ended early.");
    }
    bool called = false;
    {
        // The callback captures called by reference. That is only valid because the digest's
        // destructor waits for its thread before called goes out of use.
        GrowingFileDigest digest(fd.get(), [&](const auto&, const auto&) { called = true; });
        digest.advance(3);
    } // destroyed before finish: waits for its thread, reports nothing
    EXPECT_FALSE(called);
}

TEST(PartialDownloadFile, IsHiddenAndGoesAwayUnlessMovedIntoPlace) {
    QTemporaryDir dir;
    QString path;
    {
        // Opening creates the hidden file right away in the given folder. Leaving the scope
        // without moveTo deletes it.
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
        // After moveTo, destruction deletes nothing: the listing, hidden files included, holds
        // only the final name, so no temporary file remains.
        ASSERT_TRUE(file.moveTo(dir.filePath("ggml-x.bin"), &error)) << error.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ggml-x.bin"});

    PartialDownloadFile missing(dir.filePath("no-such-folder"));
    EXPECT_FALSE(missing.isOpen());
    // A folder that does not exist leaves the file unopened, and error() carries the system's
    // ENOENT text.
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
    // The name starts with ".quorvane-download" but not with the full prefix ending in "-", so the
    // sweep must match the whole prefix.
    touch(".quorvane-downloaded");                          // not our prefix
    touch(".quorvane-download-ggml-base.en-q5_1.bin.lock"); // a killed run's lock
    // A killed outside download's folder, with a link its program made to the user's files.
    QTemporaryDir user;
    QFile precious(user.filePath("precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(".quorvane-download-folder"));
    ASSERT_TRUE(QFile::link(user.path(), dir.filePath(".quorvane-download-folder/link")));
    // A link under our prefix is not ours to follow or remove.
    ASSERT_TRUE(QFile::link(user.path(), dir.filePath(".quorvane-download-link")));
    // A live file, folder and lock are open in this process while the sweep runs, standing in for
    // a running download. The sweep must leave each of them.
    PartialDownloadFile held(dir.path());
    PartialDownloadFolder heldFolder(dir.path());
    ModelDownloadLock heldLock(dir.path(), "ggml-tiny.bin");
    ASSERT_EQ(heldLock.state(), ModelDownloadLock::State::held);
    // Four entries go: old1, old2, the unheld ggml-base lock, and the leftover folder, whose inner
    // link is removed without following it. Everything else, including the held ggml-tiny lock and
    // the prefixed link, stays.
    EXPECT_EQ(PartialDownloadFile::removeLeftovers(dir.path()), 4);
    QStringList left =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected{".quorvane-downloaded",
                         ".quorvane-download-link",
                         ".quorvane-download-ggml-tiny.bin.lock",
                         QFileInfo(held.path()).fileName(),
                         QFileInfo(heldFolder.path()).fileName(),
                         "ggml-base.en-q5_1.bin"};
    expected.sort();
    EXPECT_EQ(left, expected);
    // The user's file still exists, so neither the link inside the swept folder nor the prefixed
    // link at the top was followed.
    EXPECT_TRUE(QFile::exists(user.filePath("precious.txt")));
}

// Nothing outside the tree is touched: a link at the top or anywhere below goes as a link.
TEST(RemoveTree, RemovesLinksAsLinksAndNeverWhatTheyPointTo) {
    QTemporaryDir dir, user;
    QFile precious(user.filePath("precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("the user's own");
    precious.close();
    ASSERT_TRUE(QDir(user.path()).mkdir("sub"));

    ASSERT_TRUE(QFile::link(user.path(), dir.filePath("link-to-folder")));
    // Removing a path that is itself a link deletes the link only. The target folder and its file
    // remain.
    EXPECT_TRUE(removeTree(dir.filePath("link-to-folder")));
    EXPECT_FALSE(QFileInfo(dir.filePath("link-to-folder")).isSymLink());
    EXPECT_TRUE(QFile::exists(user.filePath("precious.txt")));

    const QString tree = dir.filePath("tree");
    ASSERT_TRUE(QDir().mkpath(tree + "/a/b/c"));
    QFile inner(tree + "/a/b/c/file");
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    // Links sit at three depths, to a folder, a file and a nested folder. Removal must unlink each
    // of them and descend only into real folders.
    ASSERT_TRUE(QFile::link(user.path(), tree + "/a/folder-link"));
    ASSERT_TRUE(QFile::link(user.filePath("precious.txt"), tree + "/a/b/file-link"));
    ASSERT_TRUE(QFile::link(user.filePath("sub"), tree + "/a/b/c/sub-link"));
    QString error;
    EXPECT_TRUE(removeTree(tree, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFile::exists(user.filePath("precious.txt")));
    EXPECT_TRUE(QFileInfo(user.filePath("sub")).isDir());

    // A path that does not exist counts as success, so callers may call removeTree without
    // checking first.
    EXPECT_TRUE(removeTree(dir.filePath("never-there")));
    // A folder we may not empty says which entry stayed.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("locked/inner")));
    // Mode 0500 takes write permission from "locked", so its entry "inner" cannot be unlinked. The
    // error names the entry by its own name with the system's reason.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0500), 0);
    // The superuser ignores directory permissions and would remove it anyway, so the failure is
    // only checked for other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(removeTree(dir.filePath("locked"), &error));
        EXPECT_EQ(error.toStdString(), "cannot remove inner: Permission denied");
    }
    ::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0700);
}

// The outside downloaders' folder: beside the model's, gone unless moved into place, and
// moving it swaps out whatever held the name (a link only as a link).
TEST(PartialDownloadFolder, IsRemovedUnlessMovedAndMovingReplacesWhatWasThere) {
    QTemporaryDir models, user;
    QFile precious(user.filePath("precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    QString path;
    {
        PartialDownloadFolder folder(models.path());
        ASSERT_TRUE(folder.isOpen()) << folder.error().toStdString();
        path = folder.path();
        // The folder is created directly inside the models folder, not in a system temporary
        // place, so moving it to the model's name stays within one folder.
        EXPECT_EQ(QFileInfo(path).absolutePath(), models.path());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(".quorvane-download-"));
        // What a hostile program may leave in it: a link to the user's folder.
        ASSERT_TRUE(QFile::link(user.path(), path + "/escape"));
    }
    // The whole folder is gone after destruction, and the user's file shows the "escape" link was
    // removed without being followed.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFile::exists(user.filePath("precious.txt")));

    auto fill = [](const QString& folder, const char* name) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // Each pass starts from a different state at the target name: nothing there, a real folder
    // holding an old partial, or a link to the user's folder. moveTo must replace each one.
    for (const char* before : {"nothing", "folder", "link"}) {
        SCOPED_TRACE(before);
        const QString target = models.filePath("parakeet-model");
        // removeTree clears whatever the previous pass left at the target, so each case starts
        // with only its own setup.
        removeTree(target);
        if (QByteArray(before) == "folder") {
            ASSERT_TRUE(QDir().mkpath(target));
            fill(target, "old-partial");
        } else if (QByteArray(before) == "link") {
            ASSERT_TRUE(QFile::link(user.path(), target));
        }
        PartialDownloadFolder folder(models.path());
        ASSERT_TRUE(folder.isOpen());
        fill(folder.path(), "config.json");
        QString error;
        // moveTo takes a name inside the models folder, not a full path.
        ASSERT_TRUE(folder.moveTo("parakeet-model", &error)) << error.toStdString();
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"config.json"});
        // Only the model folder remains: the replaced folder or link is removed, and no hidden
        // temporary entry is left behind.
        EXPECT_EQ(
            QDir(models.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"parakeet-model"});
        EXPECT_TRUE(QFile::exists(user.filePath("precious.txt")));
    }
    PartialDownloadFolder missing(models.filePath("no-such-folder"));
    EXPECT_FALSE(missing.isOpen());
}

// One holder per model name, across open files (as across processes); the file goes with
// its holder.
TEST(ModelDownloadLock, OneHolderPerModelAndTheFileGoesWithIt) {
    QTemporaryDir models;
    const QString file = models.filePath(".quorvane-download-ggml-base.bin.lock");
    {
        ModelDownloadLock first(models.path(), "ggml-base.bin");
        ASSERT_EQ(first.state(), ModelDownloadLock::State::held) << first.error().toStdString();
        // The lock file sits in the models folder as ".quorvane-download-" + model file name +
        // ".lock", which puts it under the leftover sweep's prefix.
        EXPECT_EQ(first.path(), file);
        // A second lock on the same name in the same process reports busy, so the lock is held per
        // open file and not per process.
        ModelDownloadLock second(models.path(), "ggml-base.bin");
        EXPECT_EQ(second.state(), ModelDownloadLock::State::busy);
        ModelDownloadLock other(models.path(), "ggml-small.bin");
        EXPECT_EQ(other.state(), ModelDownloadLock::State::held);
        EXPECT_TRUE(QFile::exists(file)) << "a busy attempt leaves the holder's file";
    }
    // Once both holders are destroyed the folder is empty: each holder deletes its own file, and
    // the busy attempt created nothing lasting.
    EXPECT_EQ(QDir(models.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{});
    // A killed run's lock file is taken over.
    QFile left(file);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    {
        // An existing lock file that no one holds does not block a new holder, which takes it over
        // and deletes it when done.
        ModelDownloadLock again(models.path(), "ggml-base.bin");
        EXPECT_EQ(again.state(), ModelDownloadLock::State::held);
    }
    EXPECT_FALSE(QFile::exists(file));
    // A models folder that does not exist gives the failed state, distinct from busy, with an
    // error that begins with the path it could not create.
    ModelDownloadLock nowhere(models.filePath("missing"), "ggml-base.bin");
    EXPECT_EQ(nowhere.state(), ModelDownloadLock::State::failed);
    EXPECT_TRUE(nowhere.error().startsWith("Cannot create " + models.filePath("missing")));
}

TEST(ExternalDownloadCommand, ParakeetGetsFp16OnlyForTheFp16Model) {
    const auto int8 = ModelPreferences::modelFor("parakeet-tdt-0.6b-v3-int8");
    const auto fp16 = ModelPreferences::modelFor("parakeet-tdt-0.6b-v3-fp16");
    ASSERT_TRUE(int8 && fp16);
    EXPECT_EQ(ExternalDownloadCommand::parakeetArguments(*int8, "/m/p"),
              (QStringList{"download", "--model-dir", "/m/p"}));
    // Only the fp16 variant gains a trailing "--fp16". The first three arguments are the same for
    // both.
    EXPECT_EQ(ExternalDownloadCommand::parakeetArguments(*fp16, "/m/p"),
              (QStringList{"download", "--model-dir", "/m/p", "--fp16"}));
}

TEST(ExternalDownloadCommand, VoxtralProgramTextAndItsEscaping) {
    // The model folder is placed inside a Python single-quoted string literal, so its text must be
    // escaped with pythonSingleQuotedContent before it is embedded.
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
        EXPECT_EQ(ExternalDownloadCommand::pythonSingleQuotedContent(in), out) << in.toStdString();
    // Only the first five arguments and the total of six are checked here.
    EXPECT_EQ(ExternalDownloadCommand::voxtralArguments("/f").mid(0, 5),
              (QStringList{"run", "--with", "huggingface-hub", "python", "-c"}));
    EXPECT_EQ(ExternalDownloadCommand::voxtralArguments("/f").size(), 6);
}

} // namespace
