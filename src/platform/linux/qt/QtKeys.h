#pragma once

#include "platform/Keys.h"

#include <Qt>

namespace quorvane {

// The program's keys and modifiers in Qt's terms (Meta is Super), for the bindings that speak
// Qt key codes: Qt's own key events and the desktop shortcut service, which stores Qt keys.

// The key of a Qt key code (Qt::Key_Space); KEY_RESERVED for one the program does not know.
int keyOfQtKey(int qtKey);
// The Qt key code of a key; 0 for one without one.
int qtKeyOf(int key);
// The modifiers of Qt's keyboard modifiers, and back.
Modifiers modifiersOf(Qt::KeyboardModifiers qtModifiers);
Qt::KeyboardModifiers qtModifiersOf(Modifiers modifiers);

} // namespace quorvane
