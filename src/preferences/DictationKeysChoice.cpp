#include "preferences/DictationKeysChoice.h"

#include "ui/DarkControls.h"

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
        ui::makeDarkRadioButton(button);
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
