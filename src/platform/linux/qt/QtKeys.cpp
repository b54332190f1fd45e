/*
 * Translates the program's key codes and modifier flags to Qt's and back. Named keys come from a
 * small table, and letters and digits use the character code of their one-character key name. A
 * single modifier table serves both directions.
 */
#include "platform/linux/qt/QtKeys.h"

namespace quorvane {

namespace {

constexpr std::pair<Modifier, Qt::KeyboardModifier> kQtModifiers[] = {
    {Modifier::ctrl, Qt::ControlModifier},
    {Modifier::shift, Qt::ShiftModifier},
    {Modifier::alt, Qt::AltModifier},
    {Modifier::super, Qt::MetaModifier},
};

// Qt's codes of the keys that type no character of their own name; a letter's or digit's
// code is its upper-case character.
constexpr std::pair<int, int> kQtNamedKeys[] = {
    {KEY_ENTER, Qt::Key_Return},        {KEY_TAB, Qt::Key_Tab},    {KEY_SPACE, Qt::Key_Space},
    {KEY_BACKSPACE, Qt::Key_Backspace}, {KEY_ESC, Qt::Key_Escape}, {KEY_INSERT, Qt::Key_Insert},
};

} // namespace

int qtKeyOf(int key) {
    for (const auto& [named, qtKey] : kQtNamedKeys)
        if (named == key)
            return qtKey;
    const KeyName* name = keyName(key);
    // Only one-character names map this way, for example "A" gives 65, which is Qt::Key_A.
    if (!name || name->name[0] == '\0' || name->name[1] != '\0')
        return 0;
    return name->name[0]; // "A" is Qt::Key_A, "1" is Qt::Key_1
}

int keyOfQtKey(int qtKey) {
    // Checked first because qtKeyOf returns 0 for unmapped keys, and the search would otherwise
    // match one of them.
    if (qtKey == 0)
        return KEY_RESERVED;
    // A linear search through qtKeyOf, so it inverts exactly that mapping; the first matching key
    // wins.
    for (const KeyName& key : knownKeys())
        if (qtKeyOf(key.key) == qtKey)
            return key.key;
    return KEY_RESERVED;
}

Modifiers modifiersOf(Qt::KeyboardModifiers qtModifiers) {
    Modifiers modifiers;
    // Qt modifier flags that are not in the table are dropped.
    for (const auto& [modifier, qt] : kQtModifiers)
        if (qtModifiers.testFlag(qt))
            modifiers |= modifier;
    return modifiers;
}

Qt::KeyboardModifiers qtModifiersOf(Modifiers modifiers) {
    Qt::KeyboardModifiers qtModifiers;
    for (const auto& [modifier, qt] : kQtModifiers)
        if (modifiers.testFlag(modifier))
            qtModifiers |= qt;
    return qtModifiers;
}

} // namespace quorvane
