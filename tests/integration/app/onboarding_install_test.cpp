// The first run of the real program under Xvfb and openbox, in a fresh home: the onboarding
// window comes first; "Move to Applications" installs into ~/.local; "Relaunch Quorvane" hands
// over to the installed copy, whose next start skips the onboarding; a failed install says so.
#include "ProgramEnvironment.h"
#include "Scripts.h"
#include "TargetWindow.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvane;

namespace {

QString xdo(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class OnboardingInstallTest : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the test session (scripts/test-env)";
        h = home.path();
        env = test::windowedProgramEnvironment(h, runtime.path());
        // The file manager: a stand-in that notes what it was asked to open.
        test::writeScript(h + "/fake-bin/xdg-open",
                          "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + h + "/opened\"\n");
        env.insert("PATH", h + "/fake-bin:" + env.value("PATH"));
        ASSERT_TRUE(QDir().mkpath(h + "/resources/runtimes"));
        QFile marker(h + "/resources/runtimes/marker");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("resources");
    }
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        for (qint64 pid : detached)
            if (!test::processEnded(pid))
                ::kill(pid_t(pid), SIGKILL);
        ::chmod(QFile::encodeName(h + "/.local/opt").constData(), 0755);
    }

    // The mapped windows of this size named Quorvane.
    QStringList windows(const QString& size) {
        QStringList found;
        for (const QString& id : xdo({"search", "--onlyvisible", "--name", "^Quorvane$"})
                                     .split('\n', Qt::SkipEmptyParts))
            if (xdo({"getwindowgeometry", id}).contains("Geometry: " + size))
                found << id;
        return found;
    }
    QString onboardingWindow() {
        const QStringList found = windows("520x600");
        return found.size() == 1 ? found.front() : QString();
    }
    // Starts the program from the build folder and waits for the onboarding window.
    // channels: ForwardedChannels where a copy started by this one outlives it (it inherits
    // them, and a pipe closed behind it would end it at its first warning).
    QString startFromBuild(QProcess::ProcessChannelMode channels) {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(channels);
        app.start(QUORVANE_PATH, {});
        EXPECT_TRUE(app.waitForStarted(5000));
        QString window;
        EXPECT_TRUE(
            test::waitUntil([&] { return !(window = onboardingWindow()).isEmpty(); }, 10000))
            << "the onboarding window did not appear";
        return window;
    }
    QImage grab(const QString& window, const QRect& r) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(window.toULongLong(), r.x(), r.y(), r.width(), r.height())
            .toImage();
    }
    // Whether some point of the move page's status line (432 x 40 at (44, 218) from the
    // bottom-left) has the colour `matches` looks for.
    bool statusLineHas(const QString& window, const std::function<bool(QColor)>& matches) {
        const QImage image = grab(window, QRect(44, 600 - 218 - 40, 432, 40));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (matches(image.pixelColor(x, y)))
                    return true;
        return false;
    }
    static bool isOrange(QColor c) {
        return c.red() > 200 && c.green() > 110 && c.green() < 190 && c.blue() < 80;
    }
    static bool isGreen(QColor c) { return c.green() > 160 && c.red() < 120 && c.blue() < 140; }
    // Clicks a point of the window given from its bottom-left, as the layout is written.
    void click(const QString& window, int x, int yFromBottom) {
        ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", window}));
        ASSERT_TRUE(test::xdotool({"mousemove", "--window", window, QString::number(x),
                                   QString::number(600 - yFromBottom), "click", "1"}));
    }
    // How many page dots the window shows: 4 (the last at x 282, none at 273.5), 3 (the last at
    // x 273.5, none at 282), or 0 when neither picture is on screen (not drawn yet).
    int dotCount(const QString& window) {
        auto dotAt = [&](int x) {
            const QColor c = grab(window, QRect(x, 600 - 48 - 4, 1, 1)).pixelColor(0, 0);
            return c.red() > 35; // a dot (white at 0.15 or the accent) against the 0.067 grey
        };
        const bool at277 = dotAt(277), at285 = dotAt(285);
        return at285 && !at277 ? 4 : at277 && !at285 ? 3 : 0;
    }
    static mode_t mode(const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    static QString exeOf(qint64 pid) {
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    }
    static bool sameBytes(const QString& a, const QString& b) {
        QFile fa(a), fb(b);
        return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) &&
               fa.readAll() == fb.readAll();
    }
    QString read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir home, runtime;
    QString h;
    QProcessEnvironment env;
    QProcess app;
    QList<qint64> detached;
};

} // namespace

TEST_F(OnboardingInstallTest, MoveInstallsForTheUserAndTheRelaunchedCopySkipsOnboardingNextTime) {
    const QString window = startFromBuild(QProcess::ForwardedChannels);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_TRUE(windows("760x650").isEmpty()) << "no main window before the onboarding closes";
    EXPECT_EQ(xdo({"search", "--onlyvisible", "--name", "^Quorvane$"}).split('\n').size(), 1)
        << "no pill either";
    EXPECT_EQ(xdo({"getactivewindow"}), window) << "the onboarding takes the focus";
    EXPECT_TRUE(test::waitUntil([&] { return dotCount(window) == 4; }, 3000))
        << "started from the build folder: the move page first";

    const QString installed = h + "/.local/opt/quorvane/bin/quorvane";
    const QString entry = h + "/.local/share/applications/quorvane.desktop";
    click(window, 260, 153); // "Move to Applications", 260 x 46 at (130, 130)
    const bool moved = test::waitUntil([&] { return statusLineHas(window, isGreen); }, 10000);
    ASSERT_TRUE(moved) << "no \"Moved successfully!\"";
    EXPECT_EQ(mode(installed), 0755u);
    EXPECT_TRUE(sameBytes(installed, QUORVANE_PATH)) << "the running program, copied";
    EXPECT_EQ(read(h + "/.local/opt/quorvane/share/quorvane/runtimes/marker"), "resources");
    EXPECT_EQ(QFileInfo(h + "/.local/bin/quorvane").symLinkTarget(), installed);
    EXPECT_EQ(mode(entry), 0644u);
    EXPECT_TRUE(read(entry).contains("Exec=\"" + installed + "\"\n"));
    QProcess validate;
    validate.start("desktop-file-validate", {entry});
    ASSERT_TRUE(validate.waitForFinished(10000)) << "desktop-file-validate is missing";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    EXPECT_TRUE(
        QDir(h + "/.local/opt").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
        QStringList{"quorvane"});

    // "Relaunch Quorvane", 280 x 46 at (120, 130), once it has faded in: its left end reaches
    // past where the move button was.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QColor c = grab(window, QRect(124, 600 - 153, 1, 1)).pixelColor(0, 0);
            return c.blue() > 200 && c.red() > 90 && c.red() < 150;
        },
        5000))
        << "no relaunch button";
    click(window, 260, 153);
    ASSERT_TRUE(app.waitForFinished(5000)) << "the first copy did not quit";
    EXPECT_EQ(app.exitCode(), 0);

    // The installed copy: onboarding again (not yet completed), without the move page.
    QString second;
    ASSERT_TRUE(test::waitUntil([&] { return !(second = onboardingWindow()).isEmpty(); }, 15000))
        << "the installed copy did not show the onboarding";
    const qint64 pid = xdo({"getwindowpid", second}).toLongLong();
    ASSERT_GT(pid, 0);
    detached << pid;
    EXPECT_EQ(exeOf(pid), installed);
    EXPECT_TRUE(test::waitUntil([&] { return dotCount(second) == 3; }, 3000))
        << "installed: no move page";
    EXPECT_TRUE(read(h + "/.config/autostart/quorvane.desktop").contains(installed))
        << "the login item names the installed copy";
    ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", second}));
    ASSERT_TRUE(test::xdotool({"key", "alt+F4"})); // closing completes the onboarding
    ASSERT_TRUE(test::waitUntil([&] { return windows("760x650").size() == 1; }, 10000))
        << "the main window did not follow the onboarding";
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(test::waitUntil([&] { return test::processEnded(pid); }, 10000));

    // Its next start goes straight to the pill and the main window.
    app.setProcessEnvironment(env);
    app.start(installed, {});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(test::waitUntil([&] { return windows("760x650").size() == 1; }, 10000));
    EXPECT_TRUE(windows("520x600").isEmpty());
}

TEST_F(OnboardingInstallTest, AnInstallThatCannotWriteSaysSoInOrangeAndLeavesNothingBehind) {
    const QString opt = h + "/.local/opt";
    if (::geteuid() == 0) {
        // Modes do not stop root: the folder's place is taken by a file instead.
        ASSERT_TRUE(QDir().mkpath(h + "/.local"));
        QFile blocker(opt);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    } else {
        ASSERT_TRUE(QDir().mkpath(opt));
        ASSERT_EQ(::chmod(QFile::encodeName(opt).constData(), 0555), 0);
    }
    const QString window = startFromBuild(QProcess::ForwardedOutputChannel);
    ASSERT_FALSE(window.isEmpty());
    click(window, 260, 153);
    ASSERT_TRUE(test::waitUntil([&] { return statusLineHas(window, isOrange); }, 10000))
        << "no orange failure message";
    EXPECT_FALSE(statusLineHas(window, isGreen));
    // The stand-in file manager creates the file before it writes the path into it.
    EXPECT_TRUE(test::waitUntil([&] { return read(h + "/opened").contains(opt); }, 5000))
        << "the file manager was not asked to open " << opt.toStdString() << ": "
        << read(h + "/opened").toStdString();
    if (QFileInfo(opt).isDir()) {
        EXPECT_TRUE(
            QDir(opt).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    } else {
        EXPECT_EQ(QFileInfo(opt).size(), 0) << "the file in its place is untouched";
    }
    EXPECT_TRUE(
        QDir(h + "/.local").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
        QStringList{"opt"})
        << "no temporary folder, link or desktop entry left beside it";
    EXPECT_FALSE(QFileInfo::exists(h + "/.local/bin/quorvane"));
    EXPECT_FALSE(QFileInfo::exists(h + "/.local/share/applications/quorvane.desktop"));
    EXPECT_EQ(app.state(), QProcess::Running) << "the onboarding stays for a retry or Not Now";
    QString said;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            app.waitForReadyRead(100);
            said += QString::fromUtf8(app.readAllStandardError());
            return said.contains("could not install into " + opt);
        },
        3000))
        << said.toStdString();
}
