/*
 * A pill button whose colour and symbol follow the recording state. Its whole opacity eases to 0.8
 * under the pointer and back to 1.0 when the pointer leaves.
 */
#include "pill/MicButton.h"

#include "ui/Animator.h"
#include "ui/Colors.h"

#include <QPointer>

namespace quorvane {

MicButton::MicButton(const ui::Animator& animator, QWidget* parent)
    : PillButton(iconInsetPoints, parent)
    , animator_(animator) {
    updateLook();
}

void MicButton::setRecording(bool recording) {
    isRecording_ = recording;
    updateLook();
}

void MicButton::updateLook() {
    setBackgroundColor(isRecording_ ? ui::colors::systemRed() : ui::colors::accent());
    setSymbol(isRecording_ ? ui::Symbol::stop : ui::Symbol::microphone, 11, QFont::Bold);
}

void MicButton::hoverEntered() {
    // Each animation starts from the current alpha, so a leave during the 0.15 entry eases back
    // from wherever the alpha had got to. Both animations use the key "hover" on this button.
    const double from = viewAlpha();
    QPointer<MicButton> self(this);
    // The QPointer guards the callback against a button deleted while the animation still runs.
    animator_.animate(this, "hover", 0.15, ui::Easing::easeInEaseOut, [self, from](double t) {
        if (self)
            self->setViewAlpha(ui::Animator::lerp(from, 0.8, t));
    });
}

void MicButton::hoverExited() {
    const double from = viewAlpha();
    QPointer<MicButton> self(this);
    animator_.animate(this, "hover", 0.15, ui::Easing::easeInEaseOut, [self, from](double t) {
        if (self)
            self->setViewAlpha(ui::Animator::lerp(from, 1.0, t));
    });
}

} // namespace quorvane
