#include "platform/linux/LocalInstanceChannel.h"
#include "platform/linux/XdgAutostartLoginItems.h"
#include "platform/linux/XdgPaths.h"

#include <cstring>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;

namespace {

// Runs `work` on another thread while this thread serves Qt events.
template <typename T> T whileServing(std::function<T()> work) {
    auto future = std::async(std::launch::async, std::move(work));
    QElapsedTimer t;
    t.start();
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.get();
}

class InstanceChannelTest : public testing::Test {
protected:
    QString folder() const { return dir.path() + "/quorvane"; }
    QTemporaryDir dir;
    QStringList handled;
    InstanceChannel::Handler handler = [this](const QString& command) {
        handled << command;
        return command == "toggle" ? QStringLiteral("ok") : QStringLiteral("error unknown command");
    };
};

} // namespace

TEST_F(InstanceChannelTest, SecondCopyFindsTheFirstAndHandsOverCommands) {
    LocalInstanceChannel first(folder());
    QString error;
    ASSERT_TRUE(first.listen(handler, &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    LocalInstanceChannel second(folder());
    const bool secondListens = whileServing<bool>([&] {
        QString e;
        return second.listen([](const QString&) { return QString("ok"); }, &e);
    });
    EXPECT_FALSE(secondListens);

    const auto reply =
        whileServing<std::optional<QString>>([&] { return second.send("toggle", 3000); });
    EXPECT_EQ(reply, "ok");
    const auto unknown =
        whileServing<std::optional<QString>>([&] { return second.send("rm -rf", 3000); });
    EXPECT_EQ(unknown, "error unknown command");
    EXPECT_EQ(handled, (QStringList{"toggle", "rm -rf"}));
}

TEST_F(InstanceChannelTest, MalformedRequestsChangeNothing) {
    LocalInstanceChannel server(folder());
    QString error;
    ASSERT_TRUE(server.listen(handler, &error));
    for (const QByteArray& request :
         {QByteArray("toggle\n"), QByteArray("quorvane2 toggle\n"), QByteArray(4000, 'x')}) {
        const QByteArray reply = whileServing<QByteArray>([&] {
            QLocalSocket s;
            s.connectToServer(server.socketPath());
            s.waitForConnected(2000);
            s.write(request);
            s.waitForBytesWritten(2000);
            while (!s.canReadLine() && s.waitForReadyRead(2000)) {
            }
            return s.readLine().trimmed();
        });
        EXPECT_EQ(reply, "error malformed request") << request.left(20).toStdString();
    }
    EXPECT_TRUE(handled.isEmpty());
}

TEST_F(InstanceChannelTest, NoInstanceAndStaleSocket) {
    LocalInstanceChannel client(folder());
    EXPECT_FALSE(client.send("toggle", 500)); // nobody listens

    // A socket file left by a crashed instance does not block the next one.
    QString error;
    ASSERT_TRUE(XdgPaths::ensurePrivateDirectory(folder(), &error));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(client.socketPath());
    std::memcpy(addr.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    LocalInstanceChannel server(folder());
    EXPECT_TRUE(server.listen(handler, &error)) << error.toStdString();
}

TEST_F(InstanceChannelTest, RefusesAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    LocalInstanceChannel server(folder());
    QString error;
    ASSERT_TRUE(server.listen(handler, &error));
    // Open the doors wide so only the peer check stands in the way.
    ::chmod(QFile::encodeName(folder()).constData(), 0755);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(server.socketPath()).constData(), 0777);
    const QByteArray path = QFile::encodeName(server.socketPath());
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), path.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(11);
        const char request[] = "quorvane1 toggle\n";
        if (::write(fd, request, sizeof request - 1) < 0)
            ::_exit(12);
        char reply[64];
        const ssize_t n = ::read(fd, reply, sizeof reply); // closed without an answer
        ::_exit(n <= 0 ? 0 : 13);
    }
    int status = -1;
    QElapsedTimer t;
    t.start();
    while (::waitpid(child, &status, WNOHANG) == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(handled.isEmpty());
}

TEST(XdgAutostartLoginItems, WritesAndRemovesTheAutostartEntry) {
    QTemporaryDir dir;
    XdgAutostartLoginItems items("/opt/My Apps/quorvane$1", dir.path() + "/autostart");
    QString error;
    ASSERT_TRUE(items.registerMainApp(&error)) << error.toStdString();
    QFile f(items.desktopFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/My Apps/quorvane\\\\$1\"\n")) << entry.toStdString();
    EXPECT_TRUE(items.unregisterMainApp(&error));
    EXPECT_FALSE(QFile::exists(items.desktopFilePath()));
    EXPECT_TRUE(items.unregisterMainApp(&error)); // already gone is fine

    XdgAutostartLoginItems blocked("/usr/bin/quorvane", "/proc/forbidden/autostart");
    EXPECT_FALSE(blocked.registerMainApp(&error));
    EXPECT_TRUE(error.contains("/proc/forbidden/autostart")) << error.toStdString();
}
