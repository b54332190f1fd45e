#include "platform/linux/x11/X11Pasteboard.h"

#include "platform/linux/x11/X11ClipboardText.h"

#include <QClipboard>

namespace quorvane {

std::optional<QString> X11Pasteboard::string() const {
    QClipboard* board = clipboard();
    if (!board)
        return std::nullopt;
    if (board->ownsClipboard())
        return QtPasteboard::string();
    return X11ClipboardText::read();
}

} // namespace quorvane
