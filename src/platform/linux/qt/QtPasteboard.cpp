/*
 * Reads and writes the system clipboard through QClipboard, after first checking that the running
 * application is a QGuiApplication. Each write hands the clipboard either text or a freshly built
 * QMimeData, then reads the clipboard back and returns true only when it now holds what was
 * written; that read-back is how callers learn whether the write took effect. Every method goes
 * through clipboard(), so without a GUI application reads give nothing and writes return false.
 */
#include "platform/linux/qt/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quorvane {

QClipboard* QtPasteboard::clipboard() {
    // qobject_cast rather than a plain null check: a bare QCoreApplication can exist in headless
    // runs, and QGuiApplication::clipboard() needs the GUI subclass.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

std::optional<QString> QtPasteboard::string() const {
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

bool QtPasteboard::setString(const QString& text) {
    QClipboard* board = clipboard();
    if (!board)
        return false;
    board->setText(text, QClipboard::Clipboard);
    const QMimeData* data = board->mimeData(QClipboard::Clipboard);
    return data && data->hasText() && data->text() == text;
}

bool QtPasteboard::setConcealedString(const QString& text) {
    QClipboard* board = clipboard();
    if (!board)
        return false;
    auto* data = new QMimeData;
    data->setText(text);
    // This extra MIME entry travels alongside the text, so clipboard managers that understand it
    // can treat the text as secret.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    board->setMimeData(data, QClipboard::Clipboard); // the clipboard owns data now
    const QMimeData* now = board->mimeData(QClipboard::Clipboard);
    return now && now->hasText() && now->text() == text;
}

bool QtPasteboard::setPrimaryString(const QString& text) {
    QClipboard* board = clipboard();
    // Selection is the X11-style primary selection; where the platform has none, the write is
    // refused rather than falling back to the clipboard.
    if (!board || !board->supportsSelection())
        return false;
    board->setText(text, QClipboard::Selection);
    const QMimeData* data = board->mimeData(QClipboard::Selection);
    return data && data->hasText() && data->text() == text;
}

void QtPasteboard::clear() {
    if (QClipboard* board = clipboard())
        board->clear(QClipboard::Clipboard);
}

bool QtPasteboard::writeItems(const QList<PasteboardItem>& items) {
    QClipboard* board = clipboard();
    if (!board)
        return false;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const PasteboardItem& item : items) {
        if (item.fileURL)
            urls << *item.fileURL;
        // Only the first item that carries text sets the text; text on later items is dropped,
        // while a later dataByType entry of the same type overwrites an earlier one.
        if (item.text && !data->hasText())
            data->setText(*item.text);
        for (auto it = item.dataByType.cbegin(); it != item.dataByType.cend(); ++it)
            data->setData(it.key(), it.value());
    }
    if (!urls.isEmpty())
        data->setUrls(urls);
    board->setMimeData(data, QClipboard::Clipboard); // the clipboard owns data now
    // Compares pointers: true only if the clipboard still holds the very object just handed over.
    return board->mimeData(QClipboard::Clipboard) == data;
}

} // namespace quorvane
