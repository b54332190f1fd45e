/*
 * Styles the settings button with a fixed fill, gear symbol and icon opacity, brightening only
 * while hovered; each setModel call rebuilds the tooltip from the model's short name.
 */
#include "pill/SettingsButton.h"

#include "models/STTModel.h"
#include "ui/Colors.h"

namespace quorvane {

SettingsButton::SettingsButton(const STTModel& selectedModel, QWidget* parent)
    : PillButton(iconInsetPoints, parent) {
    setBackgroundColor(ui::colors::accent(0.42));
    setSymbol(ui::Symbol::gear, 10.5, QFont::Medium);
    setIconOpacity(0.92);
    setModel(selectedModel);
}

void SettingsButton::setModel(const STTModel& model) {
    setToolTip(QStringLiteral("Open Quorvane. Current model: ") + model.shortName() +
               QStringLiteral("."));
}

void SettingsButton::hoverEntered() {
    setBackgroundColor(ui::colors::accent(0.58));
}

void SettingsButton::hoverExited() {
    setBackgroundColor(ui::colors::accent(0.42));
}

} // namespace quorvane
