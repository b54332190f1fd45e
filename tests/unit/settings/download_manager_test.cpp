// The download manager's rules on a scripted downloader: one download at a time, progress,
// verification before anything appears under the model's name, and cancelling.
#include "FakeDownloader.h"
#include "FakeMainQueue.h"
#include "FakePaths.h"
#include "ScriptedProcessRunner.h"
#include "downloads/ModelDownloadLock.h"
#include "downloads/ModelDownloadManager.h"
#include "downloads/PartialDownloadFile.h"
#include "models/ModelStorage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Small enough to write in one piece. Its SHA-256 and length become the model's expected values in
// fileModel.
const QByteArray kBody = "the whole model file, byte for byte";

STTModel fileModel(const QByteArray& body, const QString& digest = {}) {
    STTModel::Fields f;
    f.id = "whisper-test";
    f.name = "Whisper Test";
    f.shortName = "Whisper Test";
    f.engine = STTEngine::whisperCpp;
    f.fileName = "ggml-test.bin";
    f.downloadURL = QUrl("http://127.0.0.1:9/ggml-test.bin");
    f.expectedBytes = body.size();
    // With no digest given, the expected value is the lowercase hex SHA-256 of body. Passing one
    // lets a test supply a different spelling of it.
    f.expectedSHA256 = digest.isEmpty()
                           ? QString::fromLatin1(
                                 QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())
                           : digest;
    return STTModel(f);
}

class DownloadManagerTest : public testing::Test {
protected:
    // Members are built in declaration order, so queue, paths, downloader and runner exist before
    // storage and manager use them. They are also destroyed after the manager.
    DownloadManagerTest()
        : storage(paths, nullptr)
        , manager(queue, downloader, runner, storage) {
        manager.onChanged = [this] { ++changes; };
        // finished records each outcome in order. A test checks that there is exactly one report,
        // and whether it was success or failure.
        manager.onFinished = [this](bool ok) { finished.append(ok); };
    }

    QString destination() const { return storage.pathInModels("ggml-test.bin"); }
    QStringList modelsFolder() const {
        return QDir(storage.modelsDirectory())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Sends body, ends the transfer, and waits for the digest thread's answer.
    void deliver(const QByteArray& body) {
        downloader.write(body, body.size());
        downloader.finish();
        // ASSERT inside a void helper returns only from the helper, so a caller that goes on after
        // a timed-out pump sees finished still empty.
        ASSERT_TRUE(queue.pumpUntil([this] { return !finished.isEmpty(); }));
    }

    test::FakeMainQueue queue;
    test::FakePaths paths;
    test::FakeDownloader downloader;
    test::ScriptedProcessRunner runner;
    ModelStorage storage;
    ModelDownloadManager manager;
    int changes = 0;
    QList<bool> finished;
};

TEST_F(DownloadManagerTest, AVerifiedBodyAppearsUnderTheModelsNameOnlyAfterItsDigest) {
    const STTModel model = fileModel(kBody);
    ASSERT_TRUE(manager.start(model));
    EXPECT_EQ(manager.statusMessage(), "Downloading Whisper Test...");
    ASSERT_EQ(downloader.started.size(), 1);
    EXPECT_EQ(downloader.last().url, *model.downloadURL());
    // The download is capped at the model's expected length, so the downloader is told maxBytes
    // equals the body size.
    EXPECT_EQ(downloader.last().maxBytes, kBody.size());

    downloader.write(kBody, kBody.size());
    downloader.finish();
    // The body is complete but unverified: nothing under the model's name yet.
    EXPECT_EQ(manager.phase(), ModelDownloadManager::Phase::verifying);
    EXPECT_FALSE(QFile::exists(destination()));
    // Only the partial file and the model's download lock, both hidden.
    const QStringList during = modelsFolder();
    // During verification only two hidden files exist: the partial body and this model's lock.
    ASSERT_EQ(during.size(), 2);
    for (const QString& name : during)
        EXPECT_TRUE(name.startsWith(PartialDownloadFile::namePrefix)) << name.toStdString();
    EXPECT_TRUE(during.contains(".quorvane-download-ggml-test.bin.lock"));

    ASSERT_TRUE(queue.pumpUntil([this] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished, QList<bool>{true});
    EXPECT_EQ(manager.statusMessage(), "Whisper Test downloaded and verified.");
    // After success the lock is gone and the partial file has been renamed, so only the model file
    // remains.
    EXPECT_EQ(modelsFolder(), QStringList{"ggml-test.bin"});
    QFile f(destination());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kBody);
    EXPECT_FALSE(manager.isBusy());
    // Progress returns to 0 once the download ends, so the next start begins from an empty bar.
    EXPECT_EQ(manager.downloadProgress(), 0);
}

TEST_F(DownloadManagerTest, ADigestThatDiffersOnlyInLetterCaseIsAccepted) {
    const QString upper = QString::fromLatin1(
        QCryptographicHash::hash(kBody, QCryptographicHash::Sha256).toHex().toUpper());
    // The expected digest is given in uppercase. Acceptance shows the comparison ignores letter
    // case.
    manager.start(fileModel(kBody, upper));
    deliver(kBody);
    EXPECT_EQ(finished, QList<bool>{true});
    EXPECT_TRUE(QFile::exists(destination()));
}

TEST_F(DownloadManagerTest, RejectedBodiesLeaveNoFileUnderTheNameAndNoTemporaryFile) {
    struct Case {
        const char* name;
        QByteArray body;
        DownloadOutcome outcome;
        const char* message;
    };
    QByteArray oneWrongByte = kBody;
    oneWrongByte[5] = 'X';
    // A short body fails the length check even though the transfer finished. A same-length body
    // with one changed byte fails only the digest. tooLong fails on length whatever bytes arrived,
    // and a transfer failure passes on its own message.
    const QList<Case> cases{
        {"short",
         kBody.left(10),
         {DownloadOutcome::Kind::finished, {}},
         "Download failed: Model size mismatch."},
        {"wrong byte",
         oneWrongByte,
         {DownloadOutcome::Kind::finished, {}},
         "Download failed: Model checksum mismatch."},
        {"too long",
         kBody,
         {DownloadOutcome::Kind::tooLong, {}},
         "Download failed: Model size mismatch."},
        {"connection lost",
         kBody.left(4),
         {DownloadOutcome::Kind::failed, "Connection closed"},
         "Download failed: Connection closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finished.clear();
        // The fake downloader's byte counter is reset so each case counts only its own bytes.
        downloader.written = 0;
        ASSERT_TRUE(manager.start(fileModel(kBody)));
        downloader.write(c.body, kBody.size());
        downloader.finish(c.outcome);
        ASSERT_TRUE(queue.pumpUntil([this] { return !finished.isEmpty(); }));
        EXPECT_EQ(finished, QList<bool>{false});
        EXPECT_EQ(manager.statusMessage(), c.message);
        // modelsFolder lists files, hidden ones included. An empty list means neither the partial
        // file nor the lock survived the failure.
        EXPECT_TRUE(modelsFolder().isEmpty()) << modelsFolder().join(' ').toStdString();
        EXPECT_FALSE(manager.isBusy());
    }
}

// A model already in place was verified when it came: a re-download that fails in any way
// (the transfer, the length, the digest of a captive portal's page of the right size) leaves
// it as it was, and only a verified body replaces it.
TEST_F(DownloadManagerTest, AFailedRedownloadLeavesTheModelThatWasThereUntouched) {
    ASSERT_TRUE(storage.ensureModelsDirectory());
    {
        QFile old(destination());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(kBody);
    }
    auto modelFile = [this] {
        QFile f(destination());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    // The page is padded with spaces to exactly kBody's length, so it passes the size check and
    // only the digest can reject it.
    const QByteArray portal = QByteArray("<html>hotel login</html>").leftJustified(kBody.size());
    struct Case {
        const char* name;
        QByteArray body;
        DownloadOutcome outcome;
        const char* message;
    };
    const QList<Case> cases{
        {"transfer error",
         kBody.left(3),
         {DownloadOutcome::Kind::failed, "Connection refused"},
         "Download failed: Connection refused"},
        {"short",
         kBody.left(3),
         {DownloadOutcome::Kind::finished, {}},
         "Download failed: Model size mismatch."},
        {"too long",
         kBody,
         {DownloadOutcome::Kind::tooLong, {}},
         "Download failed: Model size mismatch."},
        {"captive portal",
         portal,
         {DownloadOutcome::Kind::finished, {}},
         "Download failed: Model checksum mismatch."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finished.clear();
        downloader.written = 0;
        ASSERT_TRUE(manager.start(fileModel(kBody)));
        downloader.write(c.body, kBody.size());
        downloader.finish(c.outcome);
        ASSERT_TRUE(queue.pumpUntil([this] { return !finished.isEmpty(); }));
        EXPECT_EQ(manager.statusMessage(), c.message);
        // After every failure the old file is still byte-for-byte kBody, so a failed download
        // never writes over the existing model.
        EXPECT_EQ(modelFile(), kBody);
        EXPECT_EQ(modelsFolder(), QStringList{"ggml-test.bin"});
    }

    const QByteArray newer = "a newer model file of another length";
    finished.clear();
    downloader.written = 0;
    // A new model built from newer gets newer's length and digest, so this body is verified and
    // replaces the old file.
    manager.start(fileModel(newer));
    deliver(newer);
    EXPECT_EQ(finished, QList<bool>{true});
    EXPECT_EQ(modelFile(), newer);
}

// Another copy of the program downloading the same model holds its lock: this one fetches
// nothing and says so; another model is not held up.
TEST_F(DownloadManagerTest, AModelAnotherCopyIsDownloadingIsNotFetchedTwice) {
    ASSERT_TRUE(storage.ensureModelsDirectory());
    // Holding the lock in the test stands in for another running copy, because one holder is
    // enforced per open file even within one process.
    ModelDownloadLock otherCopy(storage.modelsDirectory(), "ggml-test.bin");
    ASSERT_EQ(otherCopy.state(), ModelDownloadLock::State::held);
    // start returns true because it handled the request, yet reports failure through onFinished
    // and never starts a transfer.
    EXPECT_TRUE(manager.start(fileModel(kBody)));
    EXPECT_EQ(manager.statusMessage(), "A download of Whisper Test is already running.");
    EXPECT_EQ(finished, QList<bool>{false});
    EXPECT_FALSE(manager.isBusy());
    EXPECT_TRUE(downloader.started.isEmpty());
    // Only the other holder's lock file is there, so the refused start left nothing of its own
    // behind.
    EXPECT_EQ(modelsFolder(), QStringList{QFileInfo(otherCopy.path()).fileName()});

    STTModel::Fields other = fileModel(kBody).fields();
    // Only the file name changes, and that is what the lock is keyed on, so this model downloads
    // while the other one stays locked.
    other.fileName = "ggml-other.bin";
    finished.clear();
    manager.start(STTModel(other));
    deliver(kBody);
    EXPECT_EQ(finished, QList<bool>{true});
}

TEST_F(DownloadManagerTest, ASecondStartWhileDownloadingChangesNothing) {
    ASSERT_TRUE(manager.start(fileModel(kBody)));
    const int before = changes;
    STTModel::Fields other = fileModel(kBody).fields();
    other.id = "whisper-other";
    other.shortName = "Other";
    // Refusing the second start raises no change notification and keeps the first model and its
    // status.
    EXPECT_FALSE(manager.start(STTModel(other)));
    EXPECT_EQ(changes, before);
    EXPECT_EQ(downloader.started.size(), 1);
    EXPECT_EQ(manager.downloadingModel()->id(), "whisper-test");
    EXPECT_EQ(manager.statusMessage(), "Downloading Whisper Test...");
}

TEST_F(DownloadManagerTest, ProgressFollowsTheAnnouncedLengthOnly) {
    manager.start(fileModel(kBody));
    // Writing 7 bytes with 14 announced gives 7 / 14 = 0.5.
    downloader.write(kBody.left(7), 14);
    EXPECT_DOUBLE_EQ(manager.downloadProgress(), 0.5);
    // No length announced: the bar stays where it was.
    downloader.last().callbacks.onProgress(9, -1);
    EXPECT_DOUBLE_EQ(manager.downloadProgress(), 0.5);
    downloader.last().callbacks.onProgress(9, 0);
    EXPECT_DOUBLE_EQ(manager.downloadProgress(), 0.5);
    // More than announced shows a full bar, never more.
    downloader.last().callbacks.onProgress(30, 14);
    // 30 bytes against 14 announced would be about 2.14, which is shown as 1.0.
    EXPECT_DOUBLE_EQ(manager.downloadProgress(), 1.0);
}

TEST_F(DownloadManagerTest, CancelStopsTheTransferOrTheDigestAndLeavesNothing) {
    manager.start(fileModel(kBody));
    downloader.write(kBody.left(5), kBody.size());
    // Cancelling during the transfer cancels the downloader, removes the partial file and the
    // lock, and reports nothing through onFinished.
    manager.cancel();
    EXPECT_TRUE(downloader.last().cancelled);
    EXPECT_FALSE(manager.isBusy());
    EXPECT_TRUE(modelsFolder().isEmpty());
    EXPECT_TRUE(finished.isEmpty());

    // Cancelled while the digest runs: its late answer does nothing.
    downloader.written = 0;
    manager.start(fileModel(kBody));
    downloader.write(kBody, kBody.size());
    downloader.finish();
    ASSERT_EQ(manager.phase(), ModelDownloadManager::Phase::verifying);
    manager.cancel();
    // Advancing the queue runs any answer the digest posted after the cancel. It must not report
    // success, move the file, or set a "verified" message.
    queue.advance(1);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(modelsFolder().isEmpty());
    EXPECT_FALSE(manager.statusMessage()->contains("verified"));
}

TEST_F(DownloadManagerTest, DestroyingTheManagerMidDownloadLeavesNothing) {
    auto other = std::make_unique<ModelDownloadManager>(queue, downloader, runner, storage);
    other->start(fileModel(kBody));
    downloader.write(kBody, kBody.size());
    downloader.finish();
    // The manager is destroyed while verifying. Its pending work is then run, and it must neither
    // recreate nor leave any file.
    other.reset();
    queue.advance(1);
    EXPECT_TRUE(modelsFolder().isEmpty());
}

TEST_F(DownloadManagerTest, LeftoversOfAKilledRunGoAtTheNextStartButARunningOnesFileStays) {
    ASSERT_TRUE(storage.ensureModelsDirectory());
    const QString leftover = storage.pathInModels(".quorvane-download-Killed");
    QFile f(leftover);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("half a model");
    f.close();
    // An open partial file stands in for another copy's live download. The sweep at start removes
    // only the unheld leftover.
    PartialDownloadFile held(storage.modelsDirectory()); // another copy's download under way
    ASSERT_TRUE(held.isOpen());

    manager.start(fileModel(kBody));
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(held.path()));
}

TEST_F(DownloadManagerTest, AModelsFolderThatCannotBeMadeSaysSo) {
    // The application support path is made a regular file, so no models folder can be created
    // below it.
    paths.applicationSupport = paths.root() + "/file";
    QFile blocker(paths.applicationSupport);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ModelStorage blocked(paths, nullptr);
    ModelDownloadManager m(queue, downloader, runner, blocked);
    // start still returns true and reports the failure in its status message, with no transfer
    // started.
    EXPECT_TRUE(m.start(fileModel(kBody)));
    EXPECT_EQ(m.statusMessage(), "Could not create model folder.");
    EXPECT_FALSE(m.isBusy());
    EXPECT_TRUE(downloader.started.isEmpty());
}

} // namespace
