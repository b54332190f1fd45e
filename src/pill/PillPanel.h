#pragma once

#include "ui/FloatingPanel.h"

#include <functional>

namespace quorvane {

// The pill's floating window. It answers the toggle hotkey itself when key
// events reach it.
class PillPanel : public ui::FloatingPanel {
    Q_OBJECT
public:
    explicit PillPanel(const Rect& frame);

    // The toggle hotkey was pressed while the pill had the keyboard.
    std::function<void()> onHotkey;

    // Space with Super (the fn role) or with both Control and Shift.
    static bool isToggleHotkey(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace quorvane
