#pragma once

#include "platform/Pasteboard.h"

#include <QString>

namespace quorvane {

// The Wayland clipboard through wl-clipboard's wl-copy and wl-paste, which use the
// compositor's data-control protocol (KWin, wlroots) and so need no window with the keyboard
// focus, as Qt's Wayland clipboard does. Text goes to wl-copy on its standard input, never on
// its command line. One representation is offered per write: an item's first data type, else
// its file URL as text/uri-list, else its text.
class WlClipboardPasteboard final : public Pasteboard {
public:
    // True when wl-copy and wl-paste are on the search path.
    static bool isAvailable();

    std::optional<QString> string() const override;
    // Returns once the clipboard offers the text (at most 3 s); false when it does not.
    bool setString(const QString& text) override;
    void clear() override;
    bool writeItems(const QList<PasteboardItem>& items) override;

private:
    // Runs wl-copy with the arguments and `input` on its standard input; false (with a
    // warning naming the type) when it failed or did not finish within 3 s.
    static bool copy(const QStringList& arguments, const QByteArray& input, const QString& type);
};

} // namespace quorvane
