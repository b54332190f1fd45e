/*
 * A round pill button showing a clock symbol, whose accent circle is brighter while the history
 * panel is open and brighter still under the pointer; setOpen and leaving the button both go
 * through updateTint.
 */
#include "pill/HistoryButton.h"

#include "ui/Colors.h"

namespace quorvane {

HistoryButton::HistoryButton(QWidget* parent)
    : PillButton(iconInsetPoints, parent) {
    setBackgroundColor(ui::colors::accent(0.42));
    setToolTip(QStringLiteral("Last chats"));
    updateTint();
}

void HistoryButton::setOpen(bool open) {
    isOpen_ = open;
    updateTint();
}

void HistoryButton::updateTint() {
    // Leaving the hover state restores this: 0.62 when open, 0.42 when closed. The hover's 0.58
    // lies between the two.
    setBackgroundColor(ui::colors::accent(isOpen_ ? 0.62 : 0.42));
    setSymbol(ui::Symbol::clockArrow, 10, QFont::Medium);
    setIconOpacity(isOpen_ ? 1.0 : 0.9);
}

void HistoryButton::hoverEntered() {
    setBackgroundColor(ui::colors::accent(0.58));
}

void HistoryButton::hoverExited() {
    updateTint();
}

} // namespace quorvane
