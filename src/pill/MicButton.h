#pragma once

#include "pill/PillButton.h"

namespace quorvane {

namespace ui {
class Animator;
}

// Starts and stops dictation: a microphone on the accent colour, a stop square
// on red while recording.
class MicButton : public PillButton {
    Q_OBJECT
public:
    static constexpr double iconInsetPoints = 7;

    MicButton(const ui::Animator& animator, QWidget* parent = nullptr);

    bool isRecording() const { return isRecording_; }
    // Re-applies the look at once.
    void setRecording(bool recording);

protected:
    void hoverEntered() override;
    void hoverExited() override;

private:
    void updateLook();

    const ui::Animator& animator_;
    bool isRecording_ = false;
};

} // namespace quorvane
