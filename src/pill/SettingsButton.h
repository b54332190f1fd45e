#pragma once

#include "pill/PillButton.h"

namespace quorvane {

class STTModel;

// Opens the main window; its tooltip names the selected model.
class SettingsButton : public PillButton {
    Q_OBJECT
public:
    static constexpr double iconInsetPoints = 5;

    SettingsButton(const STTModel& selectedModel, QWidget* parent = nullptr);

    // Names the model in the tooltip.
    void setModel(const STTModel& model);

protected:
    void hoverEntered() override;
    void hoverExited() override;
};

} // namespace quorvane
