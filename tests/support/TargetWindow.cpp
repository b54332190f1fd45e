/*
 * Drives a helper window program over its standard input and output. start() launches it and waits
 * for a "ready <window id> <pid>" line, and lines() splits its output into whole lines kept for
 * the object's life. Because line indices only grow, settle(), waitForLine() and ask() note
 * lines().size() before acting and search only from there. xdotool sends real key presses to the X
 * display.
 */
#include "TargetWindow.h"

#include "WaitUntil.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace quorvane::test {

namespace {

// Without a display the xcb platform would abort before any test could skip itself; fall back
// to the offscreen platform (this runs before main creates the application object).
const bool platformChosen = [] {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qgetenv("QT_QPA_PLATFORM") == "xcb")
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

} // namespace

bool xdotool(const QStringList& arguments) {
    // execute() returns the exit code, or a negative value when the program could not start or
    // crashed, so only status 0 counts.
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

TargetWindow::TargetWindow(QString program)
    : program_(program.isEmpty() ? QStringLiteral(QUORVANE_INPUT_TARGET_WINDOW_PATH)
                                 : std::move(program)) {}

TargetWindow::~TargetWindow() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel(); // it quits at the end of its input
    // Killed when it has not ended 2 s after its input closed.
    if (!process_.waitForFinished(2000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

bool TargetWindow::start(const QStringList& arguments) {
    process_.setProgram(program_);
    process_.setArguments(arguments);
    // Standard error goes to the test's own output, so only standard output is parsed into lines.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(5000))
        return false;
    if (!waitUntil([&] { return !lines().filter(QRegularExpression("^ready ")).isEmpty(); }, 10000))
        return false;
    const QStringList ready =
        lines().filter(QRegularExpression("^ready ")).first().split(QLatin1Char(' '));
    // "ready 4194305 1234" gives windowId 4194305 and pid 1234. Missing fields become 0, so
    // windowId 0 means failure.
    windowId = ready.value(1).toULongLong();
    pid = ready.value(2).toLongLong();
    return windowId != 0;
}

QStringList TargetWindow::lines() {
    partial_.append(process_.readAllStandardOutput());
    int end;
    // Bytes after the last newline stay in partial_ until the rest of their line arrives.
    while ((end = partial_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(partial_.left(end));
        partial_.remove(0, end + 1);
    }
    return lines_;
}

int TargetWindow::waitForLine(const QString& line, int from, int ms) {
    int found = -1;
    waitUntil(
        [&] {
            const QStringList all = lines();
            for (int i = from; i < all.size(); ++i)
                if (all[i] == line) {
                    found = i;
                    return true;
                }
            return false;
        },
        ms);
    // Stays -1 when the line did not appear within ms.
    return found;
}

bool TargetWindow::settle() {
    // Counting first keeps an earlier F12 line from matching. Qt::Key_F12 is 16777273, so the
    // awaited line is "key 16777273 0".
    const int from = int(lines().size());
    return xdotool({QStringLiteral("key"), QStringLiteral("F12")}) &&
           waitForLine(QStringLiteral("key %1 0").arg(int(Qt::Key_F12)), from, 5000) >= 0;
}

QString TargetWindow::ask(const QString& command, const QString& replyPrefix) {
    const int from = int(lines().size());
    // The reply is the first new line with replyPrefix, or an empty string after 5 s.
    process_.write((command + QLatin1Char('\n')).toUtf8());
    QString reply;
    waitUntil(
        [&] {
            const QStringList all = lines();
            for (int i = from; i < all.size(); ++i)
                if (all[i].startsWith(replyPrefix)) {
                    reply = all[i];
                    return true;
                }
            return false;
        },
        5000);
    return reply;
}

} // namespace quorvane::test
