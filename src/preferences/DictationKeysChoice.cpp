#include "preferences/DictationKeysChoice.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quorvane {

DictationKeysChoice::DictationKeysChoice(bool hold, bool holdAvailable, QWidget* parent)
    : QWidget(parent)
    , press_(new QRadioButton(QStringLiteral("Press to start and stop"), this))
    , hold_(new QRadioButton(QStringLiteral("Hold to talk"), this)) {
    setObjectName(QStringLiteral("preferences-dictation-keys"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (QRadioButton* button : {press_, hold_}) {
        // The accent ring marks the choice; the platform's own mark is lost on this dark card.
        button->setStyleSheet(QStringLiteral(
            "QRadioButton { color: rgba(255,255,255,220); spacing: 8px; }"
            "QRadioButton:disabled { color: rgba(255,255,255,90); }"
            "QRadioButton::indicator { width: 12px; height: 12px; border-radius: 8px;"
            " border: 2px solid rgba(255,255,255,110); background: rgba(255,255,255,14); }"
            "QRadioButton::indicator:checked { border: 4px solid rgb(115,89,242);"
            " width: 8px; height: 8px; background: white; }"
            "QRadioButton::indicator:disabled { border-color: rgba(255,255,255,40); }"));
        column->addWidget(button);
    }
    auto* group = new QButtonGroup(this);
    group->addButton(press_);
    group->addButton(hold_);
    hold_->setEnabled(holdAvailable);
    (hold && holdAvailable ? hold_ : press_)->setChecked(true);
    connect(hold_, &QRadioButton::toggled, this, [this](bool checked) {
        if (onChange)
            onChange(checked);
    });
}

bool DictationKeysChoice::hold() const {
    return hold_->isChecked();
}

} // namespace quorvane
