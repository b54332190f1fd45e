#pragma once

#include "platform/Pasteboard.h"

namespace quorvane {

// The clipboard of a Wayland session through Debian's wl-clipboard programs (wl-copy and
// wl-paste), which use the compositor's data-control protocol and so need no keyboard focus,
// unlike Qt's own clipboard there. Text travels on the programs' standard input and output,
// never on a command line.
class WlClipboardPasteboard final : public Pasteboard {
public:
    // The programs are looked up on the search path once; without them every call fails.
    WlClipboardPasteboard();
    // Uses the programs at these paths (tests give their own).
    WlClipboardPasteboard(QString copyProgram, QString pasteProgram);

    // True when both programs were found.
    bool isAvailable() const;

    std::optional<QString> string() const override;
    // Returns once the clipboard offers the text (at most 3 s); false when it does not.
    bool setString(const QString& text) override;
    void clear() override;
    bool writeItems(const QList<PasteboardItem>& items) override;
    // wl-copy offers one type per call: the text goes without the secret hint.

    // How long one program may take before it is killed and the call fails.
    static constexpr int timeoutMs = 1000;

private:
    bool copy(const QStringList& arguments, const QByteArray& bytes);

    QString copyProgram_;
    QString pasteProgram_;
};

} // namespace quorvane
