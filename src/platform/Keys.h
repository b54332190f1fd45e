#pragma once

#include <QFlags>
#include <QString>
#include <QtGlobal>
#include <span>

#include <linux/input-event-codes.h>

namespace quorvane {

// The modifiers of a chord or a key-down, as Linux keyboards name them.
enum class Modifier : quint8 {
    ctrl = 0x1,
    shift = 0x2,
    alt = 0x4,
    super = 0x8,
};
Q_DECLARE_FLAGS(Modifiers, Modifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(Modifiers)

// Every modifier, in the order a binding presses them (and releases them backwards).
inline constexpr Modifier kModifiers[] = {Modifier::ctrl, Modifier::shift, Modifier::alt,
                                          Modifier::super};

// Keys are Linux input event codes (KEY_SPACE, KEY_V from linux/input-event-codes.h): the key
// that types that symbol on a US layout, wherever the user's layout puts it. KEY_RESERVED (0)
// is a key the program has no name for.

// A key with the modifiers that must be held; other modifiers do not matter.
struct KeyChord {
    int key = KEY_RESERVED;
    Modifiers required;

    bool operator==(const KeyChord&) const = default;
};

// A key the program can name, filter and post.
struct KeyName {
    int key;
    const char* name;   // as the user reads it: "Space", "I", "Backspace"
    const char* keysym; // its XKB keysym name: "space", "i", "BackSpace"
};

// Every key the program knows.
std::span<const KeyName> knownKeys();
// The entry of a key; null for a key the program does not know.
const KeyName* keyName(int key);
// The modifier as the user reads it: "Ctrl", "Shift", "Alt", "Super".
QString modifierName(Modifier modifier);
// The chord as the user reads it: "Super+Space", "Ctrl+Shift+Space"; "key N" stands for a key
// the program has no name for.
QString chordText(const KeyChord& chord);

} // namespace quorvane
