#pragma once

#include "platform/linux/qt/QtPasteboard.h"

namespace quorvane {

// The X11 clipboard: written through Qt, and read through Qt only while it holds our own
// text; another program's text is asked for directly (X11ClipboardText), which keeps Qt
// from loading every image plugin to list the owner's types.
class X11Pasteboard final : public QtPasteboard {
public:
    std::optional<QString> string() const override;
};

} // namespace quorvane
