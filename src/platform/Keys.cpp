/*
 * Names keys from one fixed table: knownKeys() hands out the whole table, keyName() finds an entry
 * by linear search, and chordText() joins the modifier names and the key's name with '+'.
 */
#include "platform/Keys.h"

#include "platform/Words.h"

#include <QStringList>

namespace quorvane {

namespace {

// knownKeys() returns the entries in this order; each key appears once, so keyName() finds at most
// one match.
constexpr KeyName kKeys[] = {
    {KEY_A, "A", "a"},
    {KEY_B, "B", "b"},
    {KEY_C, "C", "c"},
    {KEY_D, "D", "d"},
    {KEY_E, "E", "e"},
    {KEY_F, "F", "f"},
    {KEY_G, "G", "g"},
    {KEY_H, "H", "h"},
    {KEY_I, "I", "i"},
    {KEY_J, "J", "j"},
    {KEY_K, "K", "k"},
    {KEY_L, "L", "l"},
    {KEY_M, "M", "m"},
    {KEY_N, "N", "n"},
    {KEY_O, "O", "o"},
    {KEY_P, "P", "p"},
    {KEY_Q, "Q", "q"},
    {KEY_R, "R", "r"},
    {KEY_S, "S", "s"},
    {KEY_T, "T", "t"},
    {KEY_U, "U", "u"},
    {KEY_V, "V", "v"},
    {KEY_W, "W", "w"},
    {KEY_X, "X", "x"},
    {KEY_Y, "Y", "y"},
    {KEY_Z, "Z", "z"},
    {KEY_1, "1", "1"},
    {KEY_2, "2", "2"},
    {KEY_3, "3", "3"},
    {KEY_4, "4", "4"},
    {KEY_5, "5", "5"},
    {KEY_6, "6", "6"},
    {KEY_7, "7", "7"},
    {KEY_8, "8", "8"},
    {KEY_9, "9", "9"},
    {KEY_0, "0", "0"},
    {KEY_ENTER, "Return", "Return"},
    {KEY_TAB, "Tab", "Tab"},
    {KEY_SPACE, "Space", "space"},
    {KEY_BACKSPACE, "Backspace", "BackSpace"},
    {KEY_ESC, "Escape", "Escape"},
    {KEY_INSERT, "Insert", "Insert"},
};

} // namespace

std::span<const KeyName> knownKeys() {
    return kKeys;
}

const KeyName* keyName(int key) {
    for (const KeyName& k : kKeys)
        if (k.key == key)
            return &k;
    return nullptr;
}

QString modifierName(Modifier modifier) {
    switch (modifier) {
    case Modifier::ctrl:
        return QStringLiteral("Ctrl");
    case Modifier::shift:
        return QStringLiteral("Shift");
    case Modifier::alt:
        return QStringLiteral("Alt");
    case Modifier::super:
        return QString(words::superKey);
    }
    // Reached only for a value outside the four named modifiers, which gives an empty name.
    return {};
}

QString chordText(const KeyChord& chord) {
    // Super first, as the hotkeys are written everywhere ("Super+Space").
    static constexpr Modifier order[] = {Modifier::super, Modifier::ctrl, Modifier::alt,
                                         Modifier::shift};
    QStringList parts;
    // The required flags are read in this fixed order whatever order they were set in; e.g.
    // Shift|Ctrl with KEY_SPACE gives "Ctrl+Shift+Space".
    for (Modifier m : order)
        if (chord.required.testFlag(m))
            parts << modifierName(m);
    const KeyName* key = keyName(chord.key);
    // A key missing from the table shows its number instead, e.g. code 999 gives "key 999".
    parts << (key ? QString::fromLatin1(key->name) : QStringLiteral("key %1").arg(chord.key));
    return parts.join(QLatin1Char('+'));
}

} // namespace quorvane
