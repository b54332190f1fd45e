/*
 * Styles the screenshot button from its open flag: updateTint sets fill, outline, symbol weight
 * and icon opacity, hover brightens only the fill, and leaving hover reapplies updateTint so the
 * open or closed look returns.
 */
#include "pill/ScreenshotButton.h"

#include "platform/Words.h"
#include "ui/Colors.h"

namespace quorvane {

ScreenshotButton::ScreenshotButton(QWidget* parent)
    : PillButton(iconInsetPoints, parent) {
    // Uses the default hotkey name until setHotkeyNames passes the configured one.
    setHotkey(words::screenshotHotkey);
    updateTint();
}

void ScreenshotButton::setHotkey(const QString& keys) {
    setToolTip(QStringLiteral("Open recent screenshots. Press ") + keys +
               QStringLiteral(" to paste the latest screenshot."));
}

void ScreenshotButton::setOpen(bool open) {
    isOpen_ = open;
    updateTint();
}

void ScreenshotButton::updateTint() {
    setBackgroundColor(ui::colors::accent(isOpen_ ? 0.64 : 0.42));
    setBorder(isOpen_ ? 1 : 0, ui::colors::white(0.16));
    setSymbol(ui::Symbol::photo, 11, isOpen_ ? QFont::DemiBold : QFont::Medium);
    setIconOpacity(isOpen_ ? 1.0 : 0.92);
}

void ScreenshotButton::hoverEntered() {
    setBackgroundColor(ui::colors::accent(0.58));
}

void ScreenshotButton::hoverExited() {
    updateTint();
}

} // namespace quorvane
