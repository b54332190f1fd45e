// The running program's command channel under hostile and careless clients: another
// user, megabyte lines, binary garbage, hundreds of connections at once, clients that
// never send, a client that leaves before its answer, and a 2 GB screenshot to paste. The
// program must keep answering and give back what the clients cost.
#include "CompletedOnboarding.h"
#include "FakeMainQueue.h"
#include "ProgramEnvironment.h"
#include "PulseTestServer.h"
#include "ReturningUserSession.h"
#include "ToggleSpacing.h"
#include "WaitUntil.h"
#include "platform/linux/posix/LocalInstanceChannel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quorvane;
using Status = InstanceReply::Status;

namespace {

// A client socket of ours on the program's channel, closed with the object.
class Client {
public:
    explicit Client(const QString& socketPath) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(socketPath);
        std::memcpy(addr.sun_path, bytes.constData(), size_t(bytes.size()));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Client() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Sends what the server takes of `bytes` (it may close early); false on a dead socket.
    bool send(const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    // What the server wrote until it closed the connection, or nullopt when it did not
    // close it within ms.
    std::optional<QByteArray> readUntilClosed(int ms) {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        for (;;) {
            const int left = ms - int(t.elapsed());
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0)
                got.append(buffer, n);
            else if (n == 0 || errno == ECONNRESET)
                return got;
            else if (errno != EINTR)
                return std::nullopt;
        }
    }

private:
    int fd_ = -1;
};

long vmRssKiB(pid_t pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

class HostileClientsTest : public test::ReturningUserSession {
protected:
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Starts the program with its standard error on a pipe nobody reads: its read end is
    // closed at once, as when the terminal or the launcher that started it has gone. Any
    // message the program writes there must not end it.
    void startWithAbandonedStandardError() {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        const QByteArray program = QUORVANE_PATH;
        char* argv[] = {const_cast<char*>(program.constData()), nullptr};
        std::vector<QByteArray> variables;
        for (const QString& v : env.toStringList())
            variables.push_back(v.toLocal8Bit());
        std::vector<char*> envp;
        for (QByteArray& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        const int spawned =
            ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        ::close(fds[1]);
        ASSERT_EQ(spawned, 0) << std::strerror(spawned);
        ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(socketPath()); }, 15000))
            << "no instance socket";
        ASSERT_TRUE(test::waitUntil(
            [&] {
                QProcess p;
                p.start("xdotool", {"search", "--onlyvisible", "--classname", "quorvane"});
                return p.waitForFinished(5000) && p.exitCode() == 0;
            },
            15000))
            << "the pill did not appear";
    }

    // True while the program runs; once it has ended, `ended` says how.
    bool running() {
        if (pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == 0)
            return true;
        ended = WIFSIGNALED(status) ? std::string("killed by ") + strsignal(WTERMSIG(status))
                                    : "exit status " + std::to_string(WEXITSTATUS(status));
        pid = -1;
        return false;
    }
    QString folder() const { return runtime.path() + "/quorvane"; }
    QString socketPath() const { return folder() + "/instance.sock"; }

    // The channel's reply to one command through the program's own client, with the time
    // it took.
    InstanceReply command(const QString& text, int timeoutMs, qint64* ms = nullptr) {
        LocalInstanceChannel channel(queue, folder());
        QElapsedTimer t;
        t.start();
        InstanceReply reply = channel.send(text, timeoutMs);
        if (ms)
            *ms = t.elapsed();
        return reply;
    }

    // Runs a program as `nobody` with the test's environment; its exit status and output.
    int runAsNobody(const QStringList& arguments, QString* output) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("setpriv",
                QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups"} + arguments);
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished(5000);
            return -1;
        }
        *output = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Waits until the program's resident memory stops moving (two readings 300 ms apart
    // within 64 KiB); the last reading.
    long settledRss() {
        long last = vmRssKiB(pid);
        for (int i = 0; i < 20; ++i) {
            test::waitUntil([] { return false; }, 300);
            const long now = vmRssKiB(pid);
            if (std::labs(now - last) <= 64)
                return now;
            last = now;
        }
        return last;
    }

    test::FakeMainQueue queue;
    pid_t pid = -1;
    std::string ended;
};

} // namespace

TEST_F(HostileClientsTest, TheProgramKeepsAnsweringAndGivesBackWhatClientsCost) {
    startWithAbandonedStandardError();
    // Warm up what every connection uses, then take the idle figure.
    for (int i = 0; i < 40; ++i) {
        Client c(socketPath());
        ASSERT_TRUE(c.connected());
        c.send("quorvane1 warm-up\n");
        EXPECT_EQ(c.readUntilClosed(3000).value_or("(no reply)"),
                  "error unknown command: warm-up\n");
    }
    const long idle = settledRss();
    ASSERT_GT(idle, 0);

    // Another user: the program's own client stops at the private folder...
    QString output;
    EXPECT_EQ(runAsNobody({QUORVANE_PATH, "toggle"}, &output), 1);
    EXPECT_TRUE(output.contains("Cannot reach Quorvane:")) << output.toStdString();
    // ...and a raw connection that gets past the folder is refused by the program itself.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath()).constData(), 0666), 0);
    const int nobody = runAsNobody({"/usr/bin/python3", "-c",
                                    "import socket, sys\n"
                                    "s = socket.socket(socket.AF_UNIX)\n"
                                    "s.connect(sys.argv[1])\n"
                                    "try:\n"
                                    "    s.sendall(b'quorvane1 toggle\\n')\n"
                                    "    reply = s.recv(100)\n"
                                    "except (BrokenPipeError, ConnectionResetError):\n"
                                    "    reply = b''\n"
                                    "print('reply', repr(reply))\n",
                                    socketPath()},
                                   &output);
    ::chmod(QFile::encodeName(socketPath()).constData(), 0600);
    ::chmod(QFile::encodeName(folder()).constData(), 0700);
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    EXPECT_EQ(nobody, 0) << output.toStdString();
    EXPECT_EQ(output.trimmed().toStdString(), "reply b''"); // closed unanswered
    ASSERT_TRUE(running()) << "the program ended after refusing another user: " << ended;

    // Lines of a megabyte are cut off at the line limit and answered as malformed.
    for (int i = 0; i < 20; ++i) {
        Client c(socketPath());
        ASSERT_TRUE(c.connected());
        c.send("quorvane1 " + QByteArray(1 << 20, 'a') + "\n");
        EXPECT_EQ(c.readUntilClosed(3000).value_or("(no reply)"), "error malformed request\n");
    }
    // Binary garbage, with and without line ends and NUL bytes.
    QRandomGenerator random(17);
    int garbageAnswered = 0;
    for (int i = 0; i < 50; ++i) {
        QByteArray bytes(1 + int(random.bounded(2000)), '\0');
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        if (i % 2)
            bytes.prepend("quorvane1 ");
        Client c(socketPath());
        ASSERT_TRUE(c.connected());
        c.send(bytes + '\n');
        const auto reply = c.readUntilClosed(3000);
        ASSERT_TRUE(reply) << "garbage " << i << " was not closed";
        EXPECT_TRUE(reply->isEmpty() || reply->startsWith("error ")) << reply->toStdString();
        garbageAnswered += reply->isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(garbageAnswered, 50);
    // 200 connections at once, each with a request once all are open: every one is
    // answered or closed (the oldest make room for newer ones), none is left hanging.
    {
        std::vector<std::unique_ptr<Client>> many;
        for (int i = 0; i < 200; ++i) {
            many.push_back(std::make_unique<Client>(socketPath()));
            ASSERT_TRUE(many.back()->connected()) << i;
        }
        for (auto& c : many)
            c->send("quorvane1 ping\n");
        int answered = 0;
        for (auto& c : many) {
            const auto reply = c->readUntilClosed(5000);
            ASSERT_TRUE(reply) << "a connection was left hanging";
            answered += reply->startsWith("error unknown command: ping") ? 1 : 0;
        }
        std::printf("200 concurrent connections: %d answered, %d closed unanswered\n", answered,
                    200 - answered);
        EXPECT_GE(answered, LocalInstanceChannel::maxClients);
    }
    // Clients that connect and never send: a command still gets through at once.
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 100; ++i) {
        silent.push_back(std::make_unique<Client>(socketPath()));
        ASSERT_TRUE(silent.back()->connected());
    }
    qint64 ms = 0;
    InstanceReply reply = command("ping", 1000, &ms);
    EXPECT_EQ(reply.status, Status::answered) << "after " << ms << " ms";
    EXPECT_EQ(reply.text, "error unknown command: ping");
    for (auto& c : silent)
        EXPECT_TRUE(
            c->readUntilClosed(int(LocalInstanceChannel::clientTimeoutSeconds * 1000) + 2000))
            << "a silent client was not timed out";
    silent.clear();
    ASSERT_TRUE(running()) << ended;

    // What the clients cost is given back. The tolerance (2 MiB) is what the allocator may
    // keep of freed pages; holding the 20 one-megabyte lines alone would be ten times that.
    const long after = settledRss();
    std::printf("VmRSS idle %ld KiB, after the hostile clients %ld KiB (%+ld KiB)\n", idle, after,
                after - idle);
    EXPECT_LE(after - idle, 2048) << "idle " << idle << " KiB, after " << after << " KiB";

    // And the program answers a real command within a second.
    reply = command("toggle", 1000, &ms);
    test::ToggleSpacing toggles;
    toggles.sent();
    EXPECT_EQ(reply.status, Status::answered) << "after " << ms << " ms";
    EXPECT_EQ(reply.text, "ok Recording started.");
    std::printf("toggle answered in %lld ms\n", static_cast<long long>(ms));
    toggles.waitPastDebounce();
    reply = command("toggle", 1000);
    EXPECT_EQ(reply.text, "ok Recording stopped.");
    EXPECT_TRUE(running());
}

// A screenshot-named file of 2 GB (a small picture padded with a hole) newest on the desktop:
// `paste-screenshot` neither holds the program up (every command in the meantime is answered
// within a second) nor leaves it holding the file in memory.
TEST_F(HostileClientsTest, AHugeScreenshotNeitherFreezesTheProgramNorStaysInMemory) {
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Desktop"));
    const QString shot = home.path() + "/Desktop/Screenshot padded.png";
    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(shot, "PNG"));
    ASSERT_EQ(::truncate(QFile::encodeName(shot).constData(), qint64(2) << 30), 0);
    startWithAbandonedStandardError();
    for (int i = 0; i < 5; ++i) // warm up what every connection uses
        command("ping", 1000);
    const long idle = settledRss();
    ASSERT_GT(idle, 0);

    qint64 ms = 0;
    InstanceReply reply = command("paste-screenshot", 1000, &ms);
    EXPECT_EQ(reply.status, Status::answered) << "after " << ms << " ms";
    EXPECT_EQ(reply.text, "ok Pasting latest screenshot...");
    // The paste selects the newest after 0.72 s and reads it then: ask throughout.
    qint64 slowest = ms;
    long peak = vmRssKiB(pid);
    QElapsedTimer during;
    during.start();
    while (during.elapsed() < 4000) {
        reply = command("ping", 1000, &ms);
        EXPECT_EQ(reply.status, Status::answered) << "after " << ms << " ms";
        slowest = std::max(slowest, ms);
        peak = std::max(peak, vmRssKiB(pid));
        test::waitUntil([] { return false; }, 100);
    }
    const long after = settledRss();
    std::printf("paste of a 2 GB screenshot: slowest answer %lld ms; VmRSS idle %ld KiB, peak "
                "%ld KiB, after %ld KiB (%+ld KiB)\n",
                static_cast<long long>(slowest), idle, peak, after, after - idle);
    EXPECT_LT(slowest, 1000);
    EXPECT_LE(peak - idle, 100 * 1024) << "the file was read into memory";
    EXPECT_LE(after - idle, 32 * 1024) << "idle " << idle << " KiB, after " << after << " KiB";
    EXPECT_TRUE(running()) << ended;
}

// A copy that sends `toggle` while the program is busy (stopped here) and gives up before the
// answer has told its user the program did not respond: once the program runs again, that
// toggle is not run, so no recording starts that nobody asked for any more.
TEST_F(HostileClientsTest, AToggleWhoseSenderGaveUpIsNotRunLater) {
    startWithAbandonedStandardError();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    {
        Client raw(socketPath());
        ASSERT_TRUE(raw.connected());
        raw.send("quorvane1 toggle\n");
    }              // gone before any answer
    QProcess copy; // the program's own client, which waits and gives up
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QUORVANE_PATH, {"toggle"});
    ASSERT_TRUE(copy.waitForFinished(20000));
    EXPECT_EQ(copy.exitCode(), 1);
    EXPECT_TRUE(copy.readAll().contains("not responding"));
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    // Were the abandoned toggle run, it would run now; the next one comes past its debounce.
    test::ToggleSpacing toggles;
    toggles.sent();
    toggles.waitPastDebounce();
    const InstanceReply reply = command("toggle", 2000);
    toggles.sent();
    EXPECT_EQ(reply.status, Status::answered);
    EXPECT_EQ(reply.text, "ok Recording started.") << "a toggle of a client that left was run";
    toggles.waitPastDebounce();
    EXPECT_EQ(command("toggle", 2000).text, "ok Recording stopped.");
    EXPECT_TRUE(running()) << ended;
}
