#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace quorvane {

// One item to put on the pasteboard, in several representations at once.
struct PasteboardItem {
    std::optional<QUrl> fileURL;
    std::optional<QString> text;
    QMap<QString, QByteArray> dataByType; // MIME type -> bytes, e.g. "image/png"
};

// The system clipboard.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // The plain text on the pasteboard; absent when it holds none.
    virtual std::optional<QString> string() const = 0;
    // Replaces the contents with plain text; returns false when the pasteboard refused it.
    virtual bool setString(const QString& text) = 0;
    // Empties the pasteboard; never fails.
    virtual void clear() = 0;
    // Replaces the contents with items; returns false when the pasteboard refused them.
    virtual bool writeItems(const QList<PasteboardItem>& items) = 0;
    // Replaces the contents with plain text that clipboard managers are asked to keep out of
    // their history (the type x-kde-passwordManagerHint with the value "secret" beside the
    // text), where the clipboard can offer a second type; elsewhere as setString. False when
    // the pasteboard refused it.
    virtual bool setConcealedString(const QString& text) { return setString(text); }
    // Puts plain text in the primary selection (the one middle-click and Shift+Insert paste);
    // false where the system has none or refused it.
    virtual bool setPrimaryString(const QString& text) {
        (void)text;
        return false;
    }
};

} // namespace quorvane
