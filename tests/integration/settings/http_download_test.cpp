// Whisper downloads through the Qt Network binding from a loopback server the test scripts:
// what arrives is accepted only with the catalog's length and digest, and every failure
// leaves nothing under the model's name.
#include "FakePaths.h"
#include "LoopbackHttpServer.h"
#include "ScriptedProcessRunner.h"
#include "WaitUntil.h"
#include "downloads/ModelDownloadManager.h"
#include "models/ModelStorage.h"
#include "platform/linux/qt/QtDownloader.h"
#include "platform/linux/qt/QtMainQueue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quorvane;
using Server = quorvane::test::LoopbackHttpServer;

namespace {

// 3 MiB plus 5 bytes, 3145733 in all, leaves a remainder of 5 after any whole number of 1 KiB
// blocks, so the body cannot be split into equal 1 KiB reads.
constexpr qint64 kSize = 3 * 1024 * 1024 + 5;

// Resident memory of this process, in KiB.
long residentKiB() {
    // Returns -1 when the status file cannot be read or has no VmRSS line; the hostile-server test
    // treats a non-positive baseline as a setup failure.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   12345 kB" loses its six-character tag, then "   12345 kB" trims
        // to "12345 kB", and the first space-separated word gives 12345.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

class HttpDownloadTest : public testing::Test {
protected:
    // Members are built in declaration order, not initializer order, so storage is made after
    // paths and manager after queue, downloader, runner and storage.
    HttpDownloadTest()
        : storage(paths, nullptr)
        , manager(queue, downloader, runner, storage) {
        // The highest bytesWritten seen is kept for the cap checks, and a progress value is
        // recorded only while transferring and only when it differs from the last one, so repeated
        // notifications at the same fraction add no entries.
        manager.onChanged = [this] {
            maxWritten = std::max(maxWritten, manager.bytesWritten());
            if (manager.phase() == ModelDownloadManager::Phase::transferring &&
                (progress.isEmpty() || progress.last() != manager.downloadProgress()))
                progress.append(manager.downloadProgress());
        };
        // download() and the tests poll this optional to learn that the manager has reached its
        // end.
        manager.onFinished = [this](bool ok) { outcome = ok; };
    }

    // The catalog digest is taken from the same generator the server uses for generated bodies, so
    // only a body that matches Server::generated(bytes) in every byte and in length can pass.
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
    // A response whose body the server generates itself, with the length given; it matches model()
    // when both get the same byte count.
    Server::Response generatedBody(qint64 bytes = kSize) const {
        Server::Response r;
        r.generatedBytes = bytes;
        return r;
    }
    // Runs a download to its end; the message it left.
    QString download(const STTModel& m) {
        // The state from an earlier download in the same test is cleared so that its outcome and
        // progress cannot satisfy this run's checks.
        outcome.reset();
        progress.clear();
        maxWritten = 0;
        EXPECT_TRUE(manager.start(m));
        // If 20 s pass without an outcome the expectation fails, but the current status message is
        // still returned.
        EXPECT_TRUE(test::waitUntil([this] { return outcome.has_value(); }, 20000));
        return manager.statusMessage().value_or("(none)");
    }
    // Hidden files are listed too, so a hidden file left beside the model would also make the
    // folder count as not empty.
    QStringList modelsFolder() const {
        return QDir(storage.modelsDirectory())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // A failed outcome plus an empty folder; on failure the names still in the folder are printed.
    void expectNothingLeft() {
        EXPECT_EQ(outcome, false);
        EXPECT_TRUE(modelsFolder().isEmpty()) << modelsFolder().join(' ').toStdString();
    }

    // The server is built first, so model() can read its baseURL, and destroyed last, after the
    // manager and downloader that talk to it.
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

// The stored file must match the generated bytes exactly, not only the digest the manager checked.
TEST_F(HttpDownloadTest, TheTrueLengthAndDigestAreAcceptedAndTheFileAppearsWhole) {
    server.serve("/ggml.bin", generatedBody());
    EXPECT_EQ(download(model("/ggml.bin")), "Whisper Loopback downloaded and verified.");
    EXPECT_EQ(outcome, true);
    EXPECT_EQ(modelsFolder(), QStringList{"ggml-loopback.bin"});
    QFile f(storage.pathInModels("ggml-loopback.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == Server::generated(kSize));
}

// Each of the three bad answers runs through the same manager in turn; expectNothingLeft after
// each one shows that no file survives a failure.
TEST_F(HttpDownloadTest, ErrorPagesShortBodiesAndAWrongByteAreRejected) {
    Server::Response errorPage;
    errorPage.status = 404;
    errorPage.body = "<html><body>Entry not found</body></html>";
    server.serve("/missing.bin", errorPage);
    // The 404 body's length differs from the catalog's, so it is turned away by the length check
    // before any digest is taken.
    EXPECT_EQ(download(model("/missing.bin")), "Download failed: Model size mismatch.");
    expectNothingLeft();

    Server::Response shortBody;
    // One byte short of kSize fails on length alone.
    shortBody.body = Server::generated(kSize - 1);
    server.serve("/short.bin", shortBody);
    EXPECT_EQ(download(model("/short.bin")), "Download failed: Model size mismatch.");
    expectNothingLeft();

    Server::Response wrongByte;
    wrongByte.body = Server::generated(kSize);
    // The lowest bit of byte 1572866 (kSize / 2) is flipped; the length still matches, so only the
    // SHA-256 comparison can catch it.
    wrongByte.body[kSize / 2] = char(wrongByte.body[kSize / 2] ^ 0x01);
    server.serve("/flipped.bin", wrongByte);
    EXPECT_EQ(download(model("/flipped.bin")), "Download failed: Model checksum mismatch.");
    expectNothingLeft();
}

TEST_F(HttpDownloadTest, ABodyLongerThanTheModelIsStoppedEarly) {
    // 2 GB announced (and without an announced length): neither may fill the disk.
    const qint64 endless = qint64(2) * 1024 * 1024 * 1024;
    // The same 2 GiB body is served under each of the two declaredLength values in turn.
    for (const qint64 declared : {qint64(-1), qint64(-2)}) {
        SCOPED_TRACE(declared);
        // The byte counter keeps growing across both rounds, so each round measures only what it
        // sent itself.
        const qint64 sentBefore = server.bodyBytesSent();
        Server::Response tooLong = generatedBody(endless);
        tooLong.declaredLength = declared;
        server.serve("/endless.bin", tooLong);
        // The catalog expects 1 MiB, so the manager must stop once the body runs past it, and
        // maxWritten shows that no more than that reached the disk.
        EXPECT_EQ(download(model("/endless.bin", 1024 * 1024)),
                  "Download failed: Model size mismatch.");
        expectNothingLeft();
        EXPECT_LE(maxWritten, 1024 * 1024);
        // The server was cut off after a few buffers, not after 2 GB.
        EXPECT_TRUE(test::waitUntil([&] { return server.activeConnections() == 0; }));
        // Under 64 MiB sent means the transfer stopped within 1/32 of the 2 GiB body.
        EXPECT_LT(server.bodyBytesSent() - sentBefore, 64 * 1024 * 1024);
    }
}

TEST_F(HttpDownloadTest, AConnectionDroppedMidBodyFailsWithNothingLeft) {
    Server::Response dropped = generatedBody();
    // The connection closes after 1048577 bytes; only the message prefix is checked because the
    // rest depends on the network layer's error text.
    dropped.dropAfter = kSize / 3;
    server.serve("/dropped.bin", dropped);
    const QString message = download(model("/dropped.bin"));
    EXPECT_TRUE(message.startsWith("Download failed: ")) << message.toStdString();
    expectNothingLeft();
}

TEST_F(HttpDownloadTest, ASlowBodyReportsRisingProgressAndTheServerIsNotRefused) {
    // 640 KiB sent as ten 64 KiB chunks 30 ms apart takes at least 270 ms, long enough for several
    // distinct progress notifications.
    Server::Response slow = generatedBody(640 * 1024);
    slow.chunkBytes = 64 * 1024;
    slow.chunkDelayMs = 30;
    server.serve("/slow.bin", slow);
    EXPECT_EQ(download(model("/slow.bin", 640 * 1024)),
              "Whisper Loopback downloaded and verified.");
    // Strictly rising values rely on onChanged skipping repeats; the final value must not go past
    // 1.0.
    ASSERT_GE(progress.size(), 5) << progress.size();
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]);
    EXPECT_LE(progress.last(), 1.0);
}

TEST_F(HttpDownloadTest, RedirectsAreFollowed) {
    // The first hop redirects with a path and the second with a full URL, so both forms of
    // Location are followed.
    server.redirect("/resolve/main/ggml.bin", "/cdn/blob-1234");
    server.redirect("/cdn/blob-1234", server.baseURL() + "/cdn/final");
    server.serve("/cdn/final", generatedBody());
    EXPECT_EQ(download(model("/resolve/main/ggml.bin")),
              "Whisper Loopback downloaded and verified.");
    // Qt may send a hop again when the server's close races its reading of the answer (it
    // retries an idempotent request once); the hops themselves come in order.
    QStringList hops = server.requests();
    // std::unique removes only adjacent duplicates, so a repeated hop collapses while the order of
    // the three hops is still checked.
    hops.erase(std::unique(hops.begin(), hops.end()), hops.end());
    EXPECT_EQ(hops, (QStringList{"/resolve/main/ggml.bin", "/cdn/blob-1234", "/cdn/final"}));
    EXPECT_EQ(modelsFolder(), QStringList{"ggml-loopback.bin"});
}

// Servers that stall after the head, never answer, drip a byte at a time, or send a header
// or chunk-size line that never ends: each download ends with a message, within the idle
// period (short here; the program's own is 60 s) or at once, holding no more memory than a
// few reads, and the connection is closed.
TEST_F(HttpDownloadTest, HostileServersEndTheDownloadWithAMessageAndBoundedMemory) {
    // A 1.5 s idle limit lets each stalling case end well inside the 4 s bound checked below.
    QtDownloader::Timeouts timeouts;
    timeouts.connectSeconds = 2;
    timeouts.idleSeconds = 1.5;
    QtDownloader impatient(timeouts);
    // A manager of its own uses the impatient downloader; the fixture's manager keeps the default
    // timeouts.
    ModelDownloadManager hostile(queue, impatient, runner, storage);
    hostile.onFinished = [this](bool ok) { outcome = ok; };

    using Endless = Server::Response::Endless;
    struct Case {
        const char* name;
        Server::Response response;
        const char* message;
    };
    Server::Response stall = generatedBody();
    stall.stallAfter = kSize / 4;
    Server::Response silent;
    silent.silent = true;
    Server::Response drip = generatedBody();
    drip.chunkBytes = 1;
    drip.chunkDelayMs = 20; // 50 bytes a second, far below what the rule asks for
    Server::Response endlessHeader;
    endlessHeader.endless = Endless::headerLine;
    Server::Response endlessChunkLine;
    endlessChunkLine.endless = Endless::chunkSizeLine;
    const QList<Case> cases{
        {"stall after part of the body", stall, "Download failed: The server stopped answering."},
        {"no answer at all", silent, "Download failed: The server stopped answering."},
        {"a byte at a time", drip, "Download failed: The server stopped answering."},
        {"endless header line", endlessHeader,
         "Download failed: The server's answer has more than 64 KiB of headers."},
        {"endless chunk-size line", endlessChunkLine,
         "Download failed: The server's answer has a chunk-size line longer than 1 KiB."},
    };
    // Memory is measured once before all cases, so growth is checked against the same baseline
    // each time.
    const long before = residentKiB();
    ASSERT_GT(before, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve("/hostile.bin", c.response);
        outcome.reset();
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(hostile.start(model("/hostile.bin")));
        ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 20000))
            << "still waiting after 20 s";
        // 1.5 s of idle time plus the 2 s connect limit, with margin, stays under 4 s.
        EXPECT_LT(took.elapsed(), 4000);
        EXPECT_EQ(hostile.statusMessage().value_or("(none)").toStdString(), c.message);
        expectNothingLeft();
        EXPECT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }))
            << "the connection stays open";
        // 50 * 1024 KiB is 50 MiB of growth at most; an endless header or chunk-size line would
        // pass that if it were buffered without a limit.
        EXPECT_LT(residentKiB() - before, 50 * 1024);
    }
}

// A server whose queue of connections is full never takes ours: the connect timeout ends it.
TEST_F(HttpDownloadTest, AServerThatNeverTakesTheConnectionTimesOut) {
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back into
    // address for the URL.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 0 makes the accept queue as small as the kernel allows, and nothing ever calls
    // accept.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Fill the queue; nobody accepts.
    std::vector<int> fillers;
    // Non-blocking sockets let each connect return at once instead of waiting while the queue is
    // already full.
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    QtDownloader::Timeouts timeouts;
    timeouts.connectSeconds = 1;
    // A 30 s idle limit cannot end the download within the 5 s bound, so only the 1 s connect
    // limit can.
    timeouts.idleSeconds = 30;
    QtDownloader impatient(timeouts);
    ModelDownloadManager m(queue, impatient, runner, storage);
    m.onFinished = [this](bool ok) { outcome = ok; };
    // The size and digest come from model(); only the URL is swapped for the stuck listener's
    // port.
    STTModel::Fields f = model("/x").fields();
    f.downloadURL = QUrl(QString("http://127.0.0.1:%1/ggml.bin").arg(ntohs(address.sin_port)));
    QElapsedTimer took;
    took.start();
    outcome.reset();
    ASSERT_TRUE(m.start(STTModel(f)));
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 20000));
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_EQ(m.statusMessage(), "Download failed: The server stopped answering.");
    expectNothingLeft();
    // The fillers and the listener are closed only after the download has ended, so the queue
    // stays full for the whole run.
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST_F(HttpDownloadTest, ARefusedConnectionSaysWhy) {
    STTModel::Fields f = model("/x").fields();
    // Nothing listens on loopback port 1, so the connection is refused and the message carries the
    // system's reason.
    f.downloadURL = QUrl("http://127.0.0.1:1/ggml.bin");
    EXPECT_EQ(download(STTModel(f)), "Download failed: Connection refused");
    expectNothingLeft();
}

} // namespace
