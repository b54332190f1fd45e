#pragma once

#include "pill/PillButton.h"

namespace quorvane {

// Opens the recent screenshots; outlined and brighter while the picker is open.
class ScreenshotButton : public PillButton {
    Q_OBJECT
public:
    static constexpr double iconInsetPoints = 5;

    explicit ScreenshotButton(QWidget* parent = nullptr);

    bool isOpen() const { return isOpen_; }
    // Re-applies the open or closed look at once.
    void setOpen(bool open);
    // The screenshot hotkey the tooltip names.
    void setHotkey(const QString& keys);

protected:
    void hoverEntered() override;
    void hoverExited() override;

private:
    void updateTint();

    bool isOpen_ = false;
};

} // namespace quorvane
