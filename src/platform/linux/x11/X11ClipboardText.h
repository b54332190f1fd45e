#pragma once

#include <QString>
#include <optional>

namespace quorvane {

// The text another program holds on the X11 clipboard (the CLIPBOARD selection), asked for
// over a connection of its own as UTF-8 (or Latin-1 from owners that offer only that), in
// one piece or in the increments owners send large text in. Asking this way converts only
// text: Qt's clipboard lists every type the owner offers against every image format it can
// read, which loads all of its image plugins into the program for good.
// Main thread only (X errors are trapped there).
class X11ClipboardText {
public:
    // Nullopt when no display can be opened, nobody owns the clipboard, the owner offers no
    // text, or it has not delivered all of it within timeoutMs.
    static std::optional<QString> read(int timeoutMs = 2000);
};

} // namespace quorvane
