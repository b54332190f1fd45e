#include "FakeMainQueue.h"
#include "WaitUntil.h"
#include "platform/linux/XdgAutostartLoginItems.h"
#include "platform/linux/XdgPaths.h"
#include "platform/linux/posix/LocalInstanceChannel.h"

#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;
using Status = InstanceReply::Status;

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

sockaddr_un addressOf(const QString& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(addr.sun_path, bytes.constData(), size_t(bytes.size()));
    return addr;
}

// A connected client socket (blocking), or -1.
int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = addressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the server has closed fd (reading gives end of file at once).
bool closedByServer(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c;
    return ::poll(&p, 1, 0) == 1 && ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

class InstanceChannelTest : public testing::Test {
protected:
    QString folder() const { return dir.path() + "/quorvane"; }
    QByteArray exchange(const QString& socketPath, const QByteArray& request) {
        return whileServing<QByteArray>([&] {
            const int fd = connectTo(socketPath);
            if (fd < 0)
                return QByteArray("(no connection)");
            [[maybe_unused]] auto n = ::write(fd, request.constData(), size_t(request.size()));
            QByteArray reply;
            char buffer[512];
            ssize_t got;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                reply.append(buffer, got);
            ::close(fd);
            return reply.trimmed();
        });
    }

    test::FakeMainQueue queue;
    QTemporaryDir dir;
    QStringList handled;
    InstanceChannel::Handler handler = [this](const QString& command) {
        handled << command;
        return command == "toggle" ? QStringLiteral("ok Recording started.")
                                   : QStringLiteral("error unknown command");
    };
};

} // namespace

TEST_F(InstanceChannelTest, SecondCopyFindsTheFirstAndHandsOverCommands) {
    LocalInstanceChannel first(queue, folder());
    QString error;
    ASSERT_TRUE(first.listen(handler, &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    LocalInstanceChannel second(queue, folder());
    EXPECT_FALSE(second.listen([](const QString&) { return QString("ok"); }, &error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    const auto reply = whileServing<InstanceReply>([&] { return second.send("toggle", 3000); });
    EXPECT_EQ(reply.status, Status::answered);
    EXPECT_EQ(reply.text, "ok Recording started.");
    const auto unknown = whileServing<InstanceReply>([&] { return second.send("rm -rf", 3000); });
    EXPECT_EQ(unknown.text, "error unknown command");
    EXPECT_EQ(handled, (QStringList{"toggle", "rm -rf"}));
}

// Only the holder of the lock creates or replaces the socket: a copy that finds the
// socket missing, or an instance that does not answer, leaves it alone.
TEST_F(InstanceChannelTest, OnlyTheLockHolderOwnsTheSocket) {
    auto first = std::make_unique<LocalInstanceChannel>(queue, folder());
    QString error;
    ASSERT_TRUE(first->listen(handler, &error)) << error.toStdString();
    const QString socket = first->socketPath();

    // The first does not serve events now, as if stopped: the second waits in vain and
    // leaves the socket alone.
    LocalInstanceChannel second(queue, folder());
    EXPECT_EQ(second.send("activate", 300).status, Status::notResponding);
    EXPECT_FALSE(second.listen(handler, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(QFile::exists(socket));

    // A vanished socket is not replaced by a copy without the lock.
    ASSERT_TRUE(QFile::remove(socket));
    EXPECT_EQ(second.send("activate", 300).status, Status::notRunning);
    EXPECT_FALSE(second.listen(handler, &error));
    EXPECT_FALSE(QFile::exists(socket));

    // Once the first is gone (leaving no file behind), the next takes over.
    first.reset();
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::System), QStringList());
    ASSERT_TRUE(second.listen(handler, &error)) << error.toStdString();
    EXPECT_EQ(exchange(socket, "quorvane1 toggle\n"), "ok Recording started.");
}

// A burst of connections can fill the socket's backlog for a moment: a command waits for
// room within its time instead of taking the busy instance for a hung one.
TEST_F(InstanceChannelTest, AFullBacklogIsWaitedOutWithinTheCommandsTime) {
    LocalInstanceChannel first(queue, folder());
    QString error;
    ASSERT_TRUE(first.listen(handler, &error)) << error.toStdString();
    const sockaddr_un addr = addressOf(first.socketPath());
    std::vector<int> waiting; // not accepted yet: nothing serves events here
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ASSERT_EQ(errno, EAGAIN) << std::strerror(errno);
            ::close(fd);
            break;
        }
        waiting.push_back(fd);
        ASSERT_LT(waiting.size(), 10000u);
    }
    LocalInstanceChannel second(queue, folder());
    // Nobody takes connections yet: no answer, in the command's time.
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(second.send("toggle", 200).status, Status::notResponding);
    EXPECT_GE(t.elapsed(), 190);
    // The instance catches up: the command gets through.
    const auto reply = whileServing<InstanceReply>([&] { return second.send("toggle", 3000); });
    EXPECT_EQ(reply.status, Status::answered);
    EXPECT_EQ(reply.text, "ok Recording started.");
    for (int fd : waiting)
        ::close(fd);
}

TEST_F(InstanceChannelTest, MalformedRequestsChangeNothing) {
    LocalInstanceChannel server(queue, folder());
    QString error;
    ASSERT_TRUE(server.listen(handler, &error));
    const QByteArray requests[] = {
        "toggle\n",
        "quorvane2 toggle\n",
        QByteArray(4000, 'x'),
        "quorvane1 toggle" + QByteArray(300, ' ') + "\n", // too long, not cut to fit
        "quorvane1 " + QByteArray(300, 'x') + "\n",
        "quorvane1 \xff\xfe\n",
        "quorvane1 \n",
    };
    for (const QByteArray& request : requests) {
        EXPECT_EQ(exchange(server.socketPath(), request), "error malformed request")
            << request.left(20).toStdString();
    }
    EXPECT_TRUE(handled.isEmpty());
    EXPECT_EQ(exchange(server.socketPath(), "quorvane1 toggle\n"), "ok Recording started.");
}

// Clients that send no full line are closed after two seconds, and no more than
// maxClients are held: a newcomer closes the oldest, so a real command always gets in.
TEST_F(InstanceChannelTest, IdleClientsAreTimedOutAndBounded) {
    LocalInstanceChannel server(queue, folder());
    QString error;
    ASSERT_TRUE(server.listen(handler, &error));

    const int first = connectTo(server.socketPath());
    ASSERT_GE(first, 0);
    ASSERT_EQ(::write(first, "quorvane1 tog", 13), 13);
    ASSERT_TRUE(test::waitUntil([&] { return server.clientCount() == 1; }));
    queue.advance(LocalInstanceChannel::clientTimeoutSeconds - 0.1);
    EXPECT_EQ(server.clientCount(), 1);
    EXPECT_FALSE(closedByServer(first));
    queue.advance(0.2);
    EXPECT_EQ(server.clientCount(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return closedByServer(first); }));
    ::close(first);

    std::vector<int> idle;
    for (int i = 0; i < LocalInstanceChannel::maxClients + 5; ++i) {
        idle.push_back(connectTo(server.socketPath()));
        ASSERT_GE(idle.back(), 0);
    }
    ASSERT_TRUE(test::waitUntil([&] { return closedByServer(idle[4]); }));
    EXPECT_EQ(server.clientCount(), LocalInstanceChannel::maxClients);
    for (int i = 5; i < int(idle.size()); ++i)
        EXPECT_FALSE(closedByServer(idle[size_t(i)])) << i;
    EXPECT_EQ(exchange(server.socketPath(), "quorvane1 toggle\n"), "ok Recording started.");
    EXPECT_EQ(handled, QStringList{"toggle"});
    for (int fd : idle)
        ::close(fd);
}

// A copy that gave up waiting (the instance was busy) has told its user the instance did
// not respond: its request, read later, must not run, or a late "toggle" would start a
// recording nobody asked for any more; only the commands the owner still wants then run.
// A client that only closed its sending side still waits for the reply and is served.
TEST_F(InstanceChannelTest, RequestsOfClientsThatGaveUpAreNotRun) {
    LocalInstanceChannel server(queue, folder());
    server.setRunsWhenAbandoned([](const QString& command) { return command == "activate"; });
    QString error;
    ASSERT_TRUE(server.listen(handler, &error));

    // The instance serves no events while the copies send and leave.
    for (const char* request : {"quorvane1 toggle\n", "quorvane1 activate\n"}) {
        const int gone = connectTo(server.socketPath());
        ASSERT_GE(gone, 0);
        ASSERT_EQ(::write(gone, request, std::strlen(request)), ssize_t(std::strlen(request)));
        ::close(gone);
    }
    const int waiting = connectTo(server.socketPath());
    ASSERT_GE(waiting, 0);
    ASSERT_EQ(::write(waiting, "quorvane1 toggle\n", 17), 17);
    ASSERT_EQ(::shutdown(waiting, SHUT_WR), 0);

    const QByteArray reply = whileServing<QByteArray>([&] {
        QByteArray got;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(waiting, buffer, sizeof buffer)) > 0)
            got.append(buffer, n);
        return got.trimmed();
    });
    ::close(waiting);
    EXPECT_EQ(reply, "ok Recording started.");
    ASSERT_TRUE(test::waitUntil([&] { return handled.size() >= 2; }));
    // The abandoned activate and the waiting client's toggle; never the abandoned toggle.
    handled.sort();
    EXPECT_EQ(handled, (QStringList{"activate", "toggle"}));
    EXPECT_EQ(server.clientCount(), 0);
}

TEST_F(InstanceChannelTest, NoInstanceAndStaleSocket) {
    LocalInstanceChannel client(queue, folder());
    EXPECT_EQ(client.send("toggle", 500).status, Status::notRunning); // no folder yet

    // A socket file left by a crashed instance does not block the next one.
    QString error;
    ASSERT_TRUE(XdgPaths::ensurePrivateDirectory(folder(), &error));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = addressOf(client.socketPath());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    EXPECT_EQ(client.send("toggle", 500).status, Status::notRunning);
    LocalInstanceChannel server(queue, folder());
    EXPECT_TRUE(server.listen(handler, &error)) << error.toStdString();
    EXPECT_EQ(exchange(server.socketPath(), "quorvane1 toggle\n"), "ok Recording started.");
}

// A folder that is not ours is never used, by the instance or by a client.
TEST_F(InstanceChannelTest, RefusesAFolderThatIsNotOurs) {
    QString error;
    ASSERT_TRUE(XdgPaths::ensurePrivateDirectory(dir.path() + "/real", &error));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path() + "/real").constData(),
                        QFile::encodeName(folder()).constData()),
              0);
    LocalInstanceChannel channel(queue, folder());
    EXPECT_FALSE(channel.listen(handler, &error));
    EXPECT_TRUE(error.contains(folder())) << error.toStdString();
    const InstanceReply reply = channel.send("toggle", 500);
    EXPECT_EQ(reply.status, Status::refused);
    EXPECT_EQ(reply.text,
              QString("%1 is not a folder owned by uid %2").arg(folder()).arg(::geteuid()));
    EXPECT_FALSE(QFile::exists(dir.path() + "/real/instance.sock"));

    if (::geteuid() == 0) { // a folder another user made first
        const QString foreign = dir.path() + "/foreign";
        ASSERT_TRUE(XdgPaths::ensurePrivateDirectory(foreign, &error));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        LocalInstanceChannel taken(queue, foreign);
        EXPECT_FALSE(taken.listen(handler, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(taken.send("toggle", 500).status, Status::refused);
    }
}

TEST_F(InstanceChannelTest, RefusesAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    LocalInstanceChannel server(queue, folder());
    QString error;
    ASSERT_TRUE(server.listen(handler, &error));
    // Open the doors wide so only the peer check stands in the way.
    ::chmod(QFile::encodeName(folder()).constData(), 0777);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(server.socketPath()).constData(), 0777);
    const QByteArray path = QFile::encodeName(server.socketPath());
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un addr = addressOf(QFile::decodeName(path));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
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

// A client trusts no answer from a socket another user serves.
TEST_F(InstanceChannelTest, ClientRefusesAnAnswerFromAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    QString error;
    ASSERT_TRUE(XdgPaths::ensurePrivateDirectory(folder(), &error));
    ::chmod(QFile::encodeName(folder()).constData(), 0777);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    LocalInstanceChannel client(queue, folder());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un addr = addressOf(client.socketPath());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd, 4) != 0)
            ::_exit(11);
        [[maybe_unused]] auto w = ::write(ready[1], "r", 1);
        const int c = ::accept(fd, nullptr, nullptr);
        [[maybe_unused]] auto n = ::write(c, "ok Recording started.\n", 22);
        ::sleep(2);
        ::_exit(0);
    }
    char r;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    const InstanceReply reply = client.send("toggle", 1000);
    EXPECT_EQ(reply.status, Status::refused);
    EXPECT_EQ(reply.text, client.socketPath() + " is served by another user (uid 65534)");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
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
