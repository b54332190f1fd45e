#pragma once

#include "platform/Keys.h"

#include <vector>

struct _XDisplay;

namespace quorvane {

// Translates between the program's keys and modifiers and one X11 connection's keyboard map.
// Rebuild it after the keyboard map changes.
class X11KeyMap {
public:
    explicit X11KeyMap(_XDisplay* display);

    // The X keycode that types the key; 0 when the map has none.
    int xKeycode(int key) const;
    // The key of an X keycode, from the first layout group that types one of the program's
    // keys on it; KEY_RESERVED for keys without one.
    int key(int xKeycode) const;
    // The X modifier mask of the modifiers; 0 with ok false when one of them has no modifier
    // bit in the map.
    unsigned int xModifiers(Modifiers modifiers, bool* ok = nullptr) const;
    // The modifiers of an X modifier state.
    Modifiers modifiers(unsigned int xState) const;
    // The X keycode to press for each modifier, in kModifiers order; empty when one is missing.
    std::vector<int> modifierKeycodes(Modifiers modifiers) const;
    // Every keycode bound to a modifier, with the modifier bits it sets.
    struct ModifierKey {
        int xKeycode;
        unsigned int mask;
    };
    const std::vector<ModifierKey>& modifierKeys() const { return modifierKeys_; }
    // The modifier bits a keycode sets; 0 for ordinary keys.
    unsigned int modifierMaskOf(int xKeycode) const;
    // The keysym that types the key, whatever the layout; 0 for a key without one.
    static unsigned long keysym(int key);
    // The keysym of the modifier's left key, which posted keys press.
    static unsigned long keysym(Modifier modifier);

private:
    unsigned int maskOfKeysym(unsigned long keysym) const;
    unsigned int& maskOf(Modifier modifier);
    unsigned int maskOf(Modifier modifier) const;

    _XDisplay* display_;
    std::vector<ModifierKey> modifierKeys_;
    unsigned int masks_[std::size(kModifiers)] = {}; // the X modifier bits of each modifier
};

} // namespace quorvane
