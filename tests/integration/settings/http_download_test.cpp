// Whisper downloads through the Qt Network binding from a loopback server the test scripts:
// what arrives is accepted only with the catalog's length and digest, and every failure
// leaves nothing under the model's name.
#include "FakePaths.h"
#include "LoopbackHttpServer.h"
#include "ScriptedProcessRunner.h"
#include "WaitUntil.h"
#include "models/ModelStorage.h"
#include "platform/linux/QtDownloader.h"
#include "platform/linux/QtMainQueue.h"
#include "settings/ModelDownloadManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

using namespace quorvane;
using Server = quorvane::test::LoopbackHttpServer;

namespace {

constexpr qint64 kSize = 3 * 1024 * 1024 + 5;

class HttpDownloadTest : public testing::Test {
protected:
    HttpDownloadTest()
        : storage(paths, nullptr)
        , manager(queue, downloader, runner, storage) {
        manager.onChanged = [this] {
            maxWritten = std::max(maxWritten, manager.bytesWritten());
            if (manager.phase() == ModelDownloadManager::Phase::transferring &&
                (progress.isEmpty() || progress.last() != manager.downloadProgress()))
                progress.append(manager.downloadProgress());
        };
        manager.onFinished = [this](bool ok) { outcome = ok; };
    }

    STTModel model(const QString& path, qint64 bytes = kSize) const {
        STTModel::Fields f;
        f.id = "whisper-loopback";
        f.shortName = "Whisper Loopback";
        f.engine = STTEngine::whisperCpp;
        f.fileName = "ggml-loopback.bin";
        f.downloadURL = QUrl(server.baseURL() + path);
        f.expectedBytes = bytes;
        f.expectedSHA256 = QString::fromLatin1(
            QCryptographicHash::hash(Server::generated(bytes), QCryptographicHash::Sha256).toHex());
        return STTModel(f);
    }
    Server::Response generatedBody(qint64 bytes = kSize) const {
        Server::Response r;
        r.generatedBytes = bytes;
        return r;
    }
    // Runs a download to its end; the message it left.
    QString download(const STTModel& m) {
        outcome.reset();
        progress.clear();
        maxWritten = 0;
        EXPECT_TRUE(manager.start(m));
        EXPECT_TRUE(test::waitUntil([this] { return outcome.has_value(); }, 20000));
        return manager.statusMessage().value_or("(none)");
    }
    QStringList modelsFolder() const {
        return QDir(storage.modelsDirectory())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void expectNothingLeft() {
        EXPECT_EQ(outcome, false);
        EXPECT_TRUE(modelsFolder().isEmpty()) << modelsFolder().join(' ').toStdString();
    }

    Server server;
    QtMainQueue queue;
    QtDownloader downloader;
    test::FakePaths paths;
    test::ScriptedProcessRunner runner;
    ModelStorage storage;
    ModelDownloadManager manager;
    std::optional<bool> outcome;
    QList<double> progress;
    qint64 maxWritten = 0;
};

TEST_F(HttpDownloadTest, TheTrueLengthAndDigestAreAcceptedAndTheFileAppearsWhole) {
    server.serve("/ggml.bin", generatedBody());
    EXPECT_EQ(download(model("/ggml.bin")), "Whisper Loopback downloaded and verified.");
    EXPECT_EQ(outcome, true);
    EXPECT_EQ(modelsFolder(), QStringList{"ggml-loopback.bin"});
    QFile f(storage.pathInModels("ggml-loopback.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == Server::generated(kSize));
}

TEST_F(HttpDownloadTest, ErrorPagesShortBodiesAndAWrongByteAreRejected) {
    Server::Response errorPage;
    errorPage.status = 404;
    errorPage.body = "<html><body>Entry not found</body></html>";
    server.serve("/missing.bin", errorPage);
    EXPECT_EQ(download(model("/missing.bin")), "Download failed: Model size mismatch.");
    expectNothingLeft();

    Server::Response shortBody;
    shortBody.body = Server::generated(kSize - 1);
    server.serve("/short.bin", shortBody);
    EXPECT_EQ(download(model("/short.bin")), "Download failed: Model size mismatch.");
    expectNothingLeft();

    Server::Response wrongByte;
    wrongByte.body = Server::generated(kSize);
    wrongByte.body[kSize / 2] = char(wrongByte.body[kSize / 2] ^ 0x01);
    server.serve("/flipped.bin", wrongByte);
    EXPECT_EQ(download(model("/flipped.bin")), "Download failed: Model checksum mismatch.");
    expectNothingLeft();
}

TEST_F(HttpDownloadTest, ABodyLongerThanTheModelIsStoppedEarly) {
    // 2 GB announced (and without an announced length): neither may fill the disk.
    const qint64 endless = qint64(2) * 1024 * 1024 * 1024;
    for (const qint64 declared : {qint64(-1), qint64(-2)}) {
        SCOPED_TRACE(declared);
        const qint64 sentBefore = server.bodyBytesSent();
        Server::Response tooLong = generatedBody(endless);
        tooLong.declaredLength = declared;
        server.serve("/endless.bin", tooLong);
        EXPECT_EQ(download(model("/endless.bin", 1024 * 1024)),
                  "Download failed: Model size mismatch.");
        expectNothingLeft();
        EXPECT_LE(maxWritten, 1024 * 1024);
        // The server was cut off after a few buffers, not after 2 GB.
        EXPECT_TRUE(test::waitUntil([&] { return server.activeConnections() == 0; }));
        EXPECT_LT(server.bodyBytesSent() - sentBefore, 64 * 1024 * 1024);
    }
}

TEST_F(HttpDownloadTest, AConnectionDroppedMidBodyFailsWithNothingLeft) {
    Server::Response dropped = generatedBody();
    dropped.dropAfter = kSize / 3;
    server.serve("/dropped.bin", dropped);
    const QString message = download(model("/dropped.bin"));
    EXPECT_TRUE(message.startsWith("Download failed: ")) << message.toStdString();
    expectNothingLeft();
}

TEST_F(HttpDownloadTest, ASlowBodyReportsRisingProgressAndTheServerIsNotRefused) {
    Server::Response slow = generatedBody(640 * 1024);
    slow.chunkBytes = 64 * 1024;
    slow.chunkDelayMs = 30;
    server.serve("/slow.bin", slow);
    EXPECT_EQ(download(model("/slow.bin", 640 * 1024)),
              "Whisper Loopback downloaded and verified.");
    ASSERT_GE(progress.size(), 5) << progress.size();
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]);
    EXPECT_LE(progress.last(), 1.0);
}

TEST_F(HttpDownloadTest, RedirectsAreFollowed) {
    server.redirect("/resolve/main/ggml.bin", "/cdn/blob-1234");
    server.redirect("/cdn/blob-1234", server.baseURL() + "/cdn/final");
    server.serve("/cdn/final", generatedBody());
    EXPECT_EQ(download(model("/resolve/main/ggml.bin")),
              "Whisper Loopback downloaded and verified.");
    // Qt may send a hop again when the server's close races its reading of the answer (it
    // retries an idempotent request once); the hops themselves come in order.
    QStringList hops = server.requests();
    hops.erase(std::unique(hops.begin(), hops.end()), hops.end());
    EXPECT_EQ(hops, (QStringList{"/resolve/main/ggml.bin", "/cdn/blob-1234", "/cdn/final"}));
    EXPECT_EQ(modelsFolder(), QStringList{"ggml-loopback.bin"});
}

TEST_F(HttpDownloadTest, ARefusedConnectionSaysWhy) {
    STTModel::Fields f = model("/x").fields();
    f.downloadURL = QUrl("http://127.0.0.1:1/ggml.bin");
    EXPECT_EQ(download(STTModel(f)), "Download failed: Connection refused");
    expectNothingLeft();
}

} // namespace
