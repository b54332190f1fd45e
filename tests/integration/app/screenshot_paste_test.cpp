// Pasting a screenshot into another program's window with every component real: the program
// itself under Xvfb and openbox, its X11 clipboard, xdotool for the keys and the clicks, and a
// window that takes pasted pictures and says what it got.
#include "ActiveWindow.h"
#include "CompletedOnboarding.h"
#include "ProgramEnvironment.h"
#include "TargetWindow.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

using namespace quorvane;

namespace {

class ScreenshotPasteTest : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the test session (scripts/test-env)";
        env = test::windowedProgramEnvironment(home.path(), runtime.path());
        // The pictures folder under another name, as xdg-user-dirs writes it for the locale.
        QDir().mkpath(home.path() + "/.config");
        QFile dirs(home.path() + "/.config/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
        dirs.close();
        shots = home.path() + "/Bilder/Screenshots";
        ASSERT_TRUE(QDir().mkpath(shots));
        ASSERT_TRUE(QDir().mkpath(home.path() + "/Schreibtisch"));
        // A returning user: the pill and the main window come up at once.
        ASSERT_TRUE(test::markOnboardingComplete(env));
        ASSERT_TRUE(target.start());
    }
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    void addScreenshot(const QString& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        ASSERT_TRUE(image.save(shots + "/" + name, "PNG"));
    }
    void startApp() {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QUORVANE_PATH, {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil(
            [&] { return QFile::exists(runtime.path() + "/quorvane/instance.sock"); }, 10000))
            << "no instance socket";
        // The pill and the main window, which a start shows focused: the target comes after.
        ASSERT_TRUE(test::waitUntil([&] { return windowsNamed("^Quorvane$").size() == 2; }, 10000))
            << "the pill and the main window did not appear";
        // Its focus request may land late: the target is activated only once it has.
        ASSERT_TRUE(test::waitUntil(test::mainWindowActive, 10000))
            << "the main window did not come up focused";
        ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", QString::number(target.windowId)}));
    }
    // The pill: the program's window named Quorvane that is not the 760 x 650 main window.
    QString pillWindow() {
        for (const QString& id : windowsNamed("^Quorvane$")) {
            if (geometry(id).size() != QSize(760, 650))
                return id;
        }
        return {};
    }
    QStringList windowsNamed(const QString& pattern) {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--name", pattern});
        search.waitForFinished(5000);
        return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    // The window's position and size on the screen.
    QRect geometry(const QString& window) {
        QProcess p;
        p.start("xdotool", {"getwindowgeometry", "--shell", window});
        p.waitForFinished(5000);
        QRect r;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X="))
                r.moveLeft(value.toInt());
            else if (line.startsWith("Y="))
                r.moveTop(value.toInt());
            else if (line.startsWith("WIDTH="))
                r.setWidth(value.toInt());
            else if (line.startsWith("HEIGHT="))
                r.setHeight(value.toInt());
        }
        return r;
    }
    bool clickAt(QPoint p) {
        return test::xdotool(
                   {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())}) &&
               test::xdotool({"click", "1"});
    }
    // Presses the chord until the program's key grab takes it (the grab becomes active a moment
    // after the pill shows): a press that reaches the window was not taken. The index of the
    // window's first line after the press that was taken; -1 when none was within 10 s.
    int pressUntilGrabbed(const QString& chord) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const int from = int(target.lines().size());
            if (!test::xdotool({"key", chord}) || !target.settle())
                return -1;
            if (target.lines().mid(from).filter(QRegularExpression("^key 73 ")).isEmpty())
                return from;
            test::waitUntil([] { return false; }, 200);
        }
        return -1;
    }
    int runCli(const QStringList& args, QString* err, QString* out = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QUORVANE_PATH, args);
        p.waitForFinished(20000);
        *err = QString::fromUtf8(p.readAllStandardError());
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitCode();
    }
    // The first line starting with `prefix` ("pasted ", "dropped ") from index `from` on; empty
    // when none came within 8 s.
    QString waitForPaste(int from, const QString& prefix = "pasted ") {
        QString found;
        test::waitUntil(
            [&] {
                const QStringList lines = target.lines();
                for (int i = from; i < lines.size(); ++i)
                    if (lines[i].startsWith(prefix)) {
                        found = lines[i];
                        return true;
                    }
                return false;
            },
            8000);
        return found;
    }
    static QStringList typesOf(const QString& line) {
        return line.section(' ', 1, 1).split(',', Qt::SkipEmptyParts);
    }

    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment env;
    QString shots;
    test::TargetWindow target{QStringLiteral(QUORVANE_IMAGE_TARGET_WINDOW_PATH)};
    QProcess app;
};

} // namespace

TEST_F(ScreenshotPasteTest, SuperIPastesTheNewestScreenshotIntoTheFocusedWindow) {
    addScreenshot("Screenshot from 2026-01-02 10-00-00.png", {200, 100});
    addScreenshot("Screenshot from 2026-01-02 11-00-00.png", {300, 200});
    ::utime(QFile::encodeName(shots + "/Screenshot from 2026-01-02 10-00-00.png").constData(),
            nullptr); // now the 200 x 100 one is the newest
    startApp();

    const int from = pressUntilGrabbed("super+i");
    ASSERT_GE(from, 0) << "Super+I was never taken by the program";
    const QString pasted = waitForPaste(from);
    ASSERT_FALSE(pasted.isEmpty())
        << "nothing was pasted; lines: " << target.lines().join(" | ").toStdString();
    EXPECT_TRUE(pasted.endsWith(" 200x100")) << pasted.toStdString();
    const QStringList types = typesOf(pasted);
    EXPECT_TRUE(types.contains("image/png")) << pasted.toStdString();
    EXPECT_TRUE(types.contains("text/uri-list")) << pasted.toStdString();
    EXPECT_TRUE(typesOf(target.ask("targets?", "targets ")).contains("image/png"))
        << "the screenshot stays on the clipboard";
}

TEST_F(ScreenshotPasteTest, PasteScreenshotCommandDoesWhatTheHotkeyDoesAndSaysWhyWhenItCannot) {
    QString err;
    EXPECT_EQ(runCli({"paste-screenshot"}, &err), 1);
    EXPECT_EQ(err.trimmed(), "Quorvane is not running.");

    // The newest file with a screenshot's name does not decode: there is nothing to paste, and
    // once a real one is there, it is pasted past the damaged one.
    QFile damaged(shots + "/Screenshot damaged.png");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x89PNG\r\n\x1a\n and no picture");
    damaged.close();
    const time_t later = ::time(nullptr) + 600;
    const struct utimbuf times { later, later };
    ASSERT_EQ(::utime(QFile::encodeName(damaged.fileName()).constData(), &times), 0);
    startApp();
    EXPECT_EQ(runCli({"paste-screenshot"}, &err), 1);
    EXPECT_EQ(err.trimmed(), "No recent screenshots found on Desktop");

    addScreenshot("Screenshot 1.png", {320, 180});
    ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", QString::number(target.windowId)}));
    const int from = int(target.lines().size());
    // As the hotkey, a second request within 0.35 s of the one before is ignored (and says so).
    QString out;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return runCli({"paste-screenshot"}, &err, &out) != 0 ||
                   !out.startsWith("Ignored: the previous screenshot paste");
        },
        5000));
    EXPECT_EQ(out.trimmed(), "Pasting latest screenshot...") << err.toStdString();
    const QString pasted = waitForPaste(from);
    EXPECT_TRUE(pasted.endsWith(" 320x180")) << pasted.toStdString();
}

TEST_F(ScreenshotPasteTest, AThumbnailDraggedOntoAWindowDropsTheFileAndThePicture) {
    addScreenshot("Screenshot dragged.png", {360, 240});
    startApp();
    const QRect pill = geometry(pillWindow());
    ASSERT_TRUE(clickAt({pill.right() + 1 - 96 + 13, pill.bottom() + 1 - 9 - 13}));
    ASSERT_TRUE(
        test::waitUntil([&] { return !windowsNamed("^Quorvane screenshots$").isEmpty(); }, 5000));
    const QRect picker = geometry(windowsNamed("^Quorvane screenshots$").front());
    const QRect window = geometry(QString::number(target.windowId));

    const int from = int(target.lines().size());
    const QPoint start = picker.topLeft() + QPoint(16 + 39, 48 + 32);
    ASSERT_TRUE(test::xdotool(
        {"mousemove", "--sync", QString::number(start.x()), QString::number(start.y())}));
    ASSERT_TRUE(test::xdotool({"mousedown", "1"}));
    // In small steps, as a hand moves: past the 4-point threshold, then over the window.
    const QPoint end = window.center();
    for (int i = 1; i <= 12; ++i) {
        const QPoint p = start + (end - start) * i / 12;
        ASSERT_TRUE(
            test::xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())}));
        test::waitUntil([] { return false; }, 30); // the drag protocol's round trips
    }
    ASSERT_TRUE(test::xdotool({"mouseup", "1"}));
    const QString dropped = waitForPaste(from, "dropped ");
    ASSERT_FALSE(dropped.isEmpty())
        << "nothing was dropped; lines: " << target.lines().join(" | ").toStdString();
    const QStringList types = typesOf(dropped);
    EXPECT_TRUE(types.contains("text/uri-list")) << dropped.toStdString();
    EXPECT_TRUE(types.contains("text/plain")) << dropped.toStdString();
    EXPECT_TRUE(dropped.endsWith(" 360x240"))
        << "the file's own PNG bytes: " << dropped.toStdString();
    EXPECT_TRUE(
        test::waitUntil([&] { return windowsNamed("^Quorvane screenshots$").isEmpty(); }, 3000))
        << "an accepted drag closes the picker";
    EXPECT_TRUE(target.lines().mid(from).filter(QRegularExpression("^pasted ")).isEmpty())
        << "a drag is no click: nothing is pasted";
}

TEST_F(ScreenshotPasteTest, ClickingAThumbnailInThePickerPastesIt) {
    addScreenshot("Screenshot newest.png", {400, 300});
    addScreenshot("Screenshot second.png", {240, 120});
    ::utime(QFile::encodeName(shots + "/Screenshot newest.png").constData(), nullptr);
    startApp();

    // The pill's screenshot button: 26 points square, 96 from the right, 9 from the bottom.
    const QString pillId = pillWindow();
    ASSERT_FALSE(pillId.isEmpty());
    const QRect pill = geometry(pillId);
    ASSERT_TRUE(clickAt({pill.right() + 1 - 96 + 13, pill.bottom() + 1 - 9 - 13}));
    ASSERT_TRUE(
        test::waitUntil([&] { return !windowsNamed("^Quorvane screenshots$").isEmpty(); }, 5000))
        << "the picker did not open";
    const QRect picker = geometry(windowsNamed("^Quorvane screenshots$").front());
    ASSERT_EQ(picker.size(), QSize(342, 126));

    // The second thumbnail: 86 points right of the first, whose top left is at (16, 48).
    const int from = int(target.lines().size());
    ASSERT_TRUE(clickAt(picker.topLeft() + QPoint(16 + 86 + 39, 48 + 32)));
    const QString pasted = waitForPaste(from);
    EXPECT_TRUE(pasted.endsWith(" 240x120")) << pasted.toStdString();
    EXPECT_TRUE(
        test::waitUntil([&] { return windowsNamed("^Quorvane screenshots$").isEmpty(); }, 3000))
        << "the picker closes after a click";
}
