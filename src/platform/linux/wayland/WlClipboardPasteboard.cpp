/*
 * Drives wl-copy and wl-paste as child processes through runPiped, each limited to timeoutMs.
 * Reads ask wl-paste for text. Writes feed bytes to wl-copy's standard input with a --type
 * argument, and setString then polls the clipboard until it reads back the same text, so a paste
 * right afterwards sees it.
 */
#include "platform/linux/wayland/WlClipboardPasteboard.h"

#include "platform/linux/wayland/PipedProgram.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>

namespace quorvane {

WlClipboardPasteboard::WlClipboardPasteboard()
    : WlClipboardPasteboard(QStandardPaths::findExecutable(QStringLiteral("wl-copy")),
                            QStandardPaths::findExecutable(QStringLiteral("wl-paste"))) {}

WlClipboardPasteboard::WlClipboardPasteboard(QString copyProgram, QString pasteProgram)
    : copyProgram_(std::move(copyProgram))
    , pasteProgram_(std::move(pasteProgram)) {}

bool WlClipboardPasteboard::isAvailable() const {
    // Reading needs wl-paste and writing needs wl-copy, so both must be found.
    return !copyProgram_.isEmpty() && !pasteProgram_.isEmpty();
}

std::optional<QString> WlClipboardPasteboard::string() const {
    if (pasteProgram_.isEmpty())
        return std::nullopt;
    // Exits 1 when the clipboard is empty or holds no text: no text, not a failure.
    const PipedRun run =
        runPiped(pasteProgram_,
                 {QStringLiteral("--no-newline"), QStringLiteral("--type"), QStringLiteral("text")},
                 {}, true, timeoutMs);
    // A timeout is reported, but an ordinary nonzero exit, such as an empty clipboard, returns
    // nothing without a message.
    if (run.timedOut)
        std::fprintf(stderr, "quorvane: %s did not answer: %s\n", qPrintable(pasteProgram_),
                     qPrintable(run.error));
    if (!run.succeeded())
        return std::nullopt;
    return QString::fromUtf8(run.output);
}

bool WlClipboardPasteboard::copy(const QStringList& arguments, const QByteArray& bytes) {
    if (copyProgram_.isEmpty())
        return false;
    const PipedRun run = runPiped(copyProgram_, arguments, bytes, false, timeoutMs);
    // The message uses runPiped's error when there is one, and the exit status otherwise.
    if (!run.succeeded())
        std::fprintf(stderr, "quorvane: %s %s failed: %s\n", qPrintable(copyProgram_),
                     qPrintable(arguments.join(u' ')),
                     qPrintable(run.error.isEmpty()
                                    ? QStringLiteral("exit status %1").arg(run.exitStatus)
                                    : run.error));
    return run.succeeded();
}

bool WlClipboardPasteboard::setString(const QString& text) {
    if (!copy({QStringLiteral("--type"), QStringLiteral("text/plain;charset=utf-8")},
              text.toUtf8()))
        return false;
    // wl-copy returns once its server runs, which may be before the compositor has its
    // offer; a paste right after must find the text.
    constexpr int kOfferedWithinMs = 3000;
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms, and each check is itself a wl-paste run of up to timeoutMs, so the wait
    // can pass 3000 ms by about one run.
    while (string() != text) {
        if (waited.elapsed() > kOfferedWithinMs) {
            std::fprintf(stderr,
                         "quorvane: the clipboard did not offer %lld characters of text within "
                         "%d ms\n",
                         static_cast<long long>(text.size()), kOfferedWithinMs);
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

void WlClipboardPasteboard::clear() {
    copy({QStringLiteral("--clear")}, {});
}

bool WlClipboardPasteboard::writeItems(const QList<PasteboardItem>& items) {
    // wl-copy offers one representation: the first data of a type, else the file links,
    // else the text.
    QByteArray uriList;
    for (const PasteboardItem& item : items) {
        if (!item.dataByType.isEmpty()) {
            const auto first = item.dataByType.cbegin();
            // An item with typed data ends the search at once, even when earlier items gave file
            // links: for a file item followed by a data item, the data is copied.
            return copy({QStringLiteral("--type"), first.key()}, first.value());
        }
        if (item.fileURL)
            uriList += item.fileURL->toEncoded() + "\r\n";
    }
    if (!uriList.isEmpty())
        return copy({QStringLiteral("--type"), QStringLiteral("text/uri-list")}, uriList);
    for (const PasteboardItem& item : items) {
        if (item.text)
            return setString(*item.text);
    }
    // An empty list, or items with no data, link or text, writes nothing and fails.
    return false;
}

} // namespace quorvane
