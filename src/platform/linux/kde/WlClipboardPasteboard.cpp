/*
 * Reaches the Wayland clipboard by starting a new wl-copy or wl-paste process for each call and
 * waiting at most kTimeoutMs for it through finished(). Reads go through string() and writes
 * through copy(). setString then polls string() until the clipboard gives back the same text, so a
 * paste right after it sees the text. writeItems writes one representation of the first item only.
 */
#include "platform/linux/kde/WlClipboardPasteboard.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtDebug>

namespace quorvane {

namespace {

const QString kCopy = QStringLiteral("wl-copy");
const QString kPaste = QStringLiteral("wl-paste");
const QString kText = QStringLiteral("text/plain;charset=utf-8");
// Bounds each wait: a process starting, a process finishing, and setString's whole polling loop.
constexpr int kTimeoutMs = 3000;

// Counts only a normal exit with status 0 within the timeout as success. On a timeout the process
// is killed and waited for again, so it has ended before the QProcess goes out of scope.
bool finished(QProcess& process) {
    if (process.waitForFinished(kTimeoutMs))
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    process.kill();
    process.waitForFinished(kTimeoutMs);
    return false;
}

} // namespace

bool WlClipboardPasteboard::isAvailable() {
    return !QStandardPaths::findExecutable(kCopy).isEmpty() &&
           !QStandardPaths::findExecutable(kPaste).isEmpty();
}

std::optional<QString> WlClipboardPasteboard::string() const {
    QProcess paste;
    paste.start(kPaste,
                {QStringLiteral("--no-newline"), QStringLiteral("--type"), QStringLiteral("text")});
    // An empty clipboard, or one without text, ends with a non-zero status.
    if (!paste.waitForStarted(kTimeoutMs) || !finished(paste))
        return std::nullopt;
    // --no-newline keeps a trailing newline off the output, so the result can compare equal to
    // what setString wrote.
    return QString::fromUtf8(paste.readAllStandardOutput());
}

bool WlClipboardPasteboard::copy(const QStringList& arguments, const QByteArray& input,
                                 const QString& type) {
    QProcess process;
    // wl-copy stays behind to serve the clipboard; it must not hold our output open.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(kCopy, arguments);
    if (!process.waitForStarted(kTimeoutMs)) {
        qWarning("wl-copy could not be started for %s", qPrintable(type));
        return false;
    }
    process.write(input);
    // Closing stdin gives wl-copy the end of its input; without this it would keep reading and
    // finished() would time out.
    process.closeWriteChannel();
    if (!finished(process)) {
        qWarning("wl-copy failed to take %lld bytes of %s", static_cast<long long>(input.size()),
                 qPrintable(type));
        return false;
    }
    return true;
}

bool WlClipboardPasteboard::setString(const QString& text) {
    if (!copy({QStringLiteral("--type"), kText}, text.toUtf8(), kText))
        return false;
    // wl-copy returns once its server runs, which may be before the compositor has its offer;
    // a paste right after must find the text.
    QElapsedTimer waited;
    waited.start();
    // A failed read gives nullopt, which never equals the text, so an empty clipboard keeps the
    // loop waiting. Each round runs wl-paste and then sleeps 10 ms until more than 3000 ms have
    // passed.
    while (string() != text) {
        if (waited.elapsed() > kTimeoutMs) {
            qWarning("The clipboard did not take %lld characters of text within %d ms",
                     static_cast<long long>(text.size()), kTimeoutMs);
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

void WlClipboardPasteboard::clear() {
    // The result is dropped; a failure shows only as copy's warning with "clearing" in the place
    // of the type.
    copy({QStringLiteral("--clear")}, {}, QStringLiteral("clearing"));
}

bool WlClipboardPasteboard::writeItems(const QList<PasteboardItem>& items) {
    if (items.isEmpty())
        return false;
    // Items after the first are ignored.
    const PasteboardItem& item = items.first();
    if (!item.dataByType.isEmpty()) {
        const QString type = item.dataByType.firstKey();
        return copy({QStringLiteral("--type"), type}, item.dataByType.first(), type);
    }
    if (item.fileURL) {
        const QString type = QStringLiteral("text/uri-list");
        // Each text/uri-list line ends in CRLF, so the one encoded URL gets "\r\n" after it.
        return copy({QStringLiteral("--type"), type}, item.fileURL->toEncoded() + "\r\n", type);
    }
    // Plain text goes through setString, so this write also waits until the clipboard offers the
    // text.
    if (item.text)
        return setString(*item.text);
    return false;
}

} // namespace quorvane
