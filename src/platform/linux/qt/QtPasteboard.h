#pragma once

#include "platform/Pasteboard.h"

class QClipboard;

namespace quorvane {

// The clipboard through QClipboard (the X11 CLIPBOARD selection, or Wayland's). Needs a
// QGuiApplication; without one it holds nothing and refuses writes.
class QtPasteboard : public Pasteboard {
public:
    std::optional<QString> string() const override;
    bool setString(const QString& text) override;
    bool setConcealedString(const QString& text) override;
    void clear() override;
    bool writeItems(const QList<PasteboardItem>& items) override;
    bool setPrimaryString(const QString& text) override;

protected:
    // Null without a QGuiApplication.
    static QClipboard* clipboard();
};

} // namespace quorvane
