/*
 * The pill's floating panel: it catches the dictation hotkey before normal key handling and passes
 * every other key on to FloatingPanel.
 */
#include "pill/PillPanel.h"

#include <QKeyEvent>

namespace quorvane {

PillPanel::PillPanel(const Rect& frame)
    : ui::FloatingPanel(frame) {
    setWindowTitle(QStringLiteral("Quorvane"));
}

bool PillPanel::isToggleHotkey(int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_Space)
        return false;
    // Qt's MetaModifier is the flag named fn here, and Control with Shift is the other accepted
    // chord. Extra modifiers stop neither: Control, Shift, Alt and Space also match.
    const bool fn = modifiers.testFlag(Qt::MetaModifier);
    const bool controlShift =
        modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::ShiftModifier);
    return fn || controlShift;
}

void PillPanel::keyPressEvent(QKeyEvent* event) {
    if (isToggleHotkey(event->key(), event->modifiers())) {
        // Consumed even when nobody listens, so the space never reaches anything else.
        event->accept();
        if (onHotkey)
            onHotkey();
        return;
    }
    ui::FloatingPanel::keyPressEvent(event);
}

} // namespace quorvane
