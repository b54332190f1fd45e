#pragma once

#include "platform/KeyEvents.h"

#include <QString>
#include <vector>

struct _XDisplay;

namespace quorvane {

// Translates between the program's key codes and flags and one X11 connection's keyboard map:
// Super plays fn, Ctrl is Control (and a posted Command), Alt is Option. Rebuild it after the
// keyboard map changes.
class X11KeyMap {
public:
    explicit X11KeyMap(_XDisplay* display);

    // The X keycode that types the program's key; 0 when the map has none.
    int xKeycode(int keyCode) const;
    // The program's key code for an X keycode, from the first layout group that types one of
    // the program's keys on it; -1 for keys without one.
    int keyCode(int xKeycode) const;
    // The X modifier mask of the flags (Command counts as Ctrl); 0 with ok false when one of
    // them has no modifier in the map.
    unsigned int xModifiers(quint64 flags, bool* ok = nullptr) const;
    // The program's flags for an X modifier state.
    quint64 flags(unsigned int xState) const;
    // The X keycode to press for each flag (Command counts as Ctrl); empty when one is missing.
    std::vector<int> modifierKeycodes(quint64 flags) const;
    // Every keycode bound to a modifier, with the modifier bits it sets.
    struct ModifierKey {
        int xKeycode;
        unsigned int mask;
    };
    const std::vector<ModifierKey>& modifierKeys() const { return modifierKeys_; }
    // The modifier bits a keycode sets; 0 for ordinary keys.
    unsigned int modifierMaskOf(int xKeycode) const;
    // The keysym that types the program's key, whatever the layout; 0 for a key without one.
    static unsigned long keysym(int keyCode);
    // How the user knows the chord on Linux, e.g. "Super+Space", "Ctrl+Shift+Space".
    static QString chordName(const KeyChord& chord);

private:
    unsigned int maskOfKeysym(unsigned long keysym) const;

    _XDisplay* display_;
    std::vector<ModifierKey> modifierKeys_;
    unsigned int superMask_ = 0;
    unsigned int altMask_ = 0;
};

} // namespace quorvane
