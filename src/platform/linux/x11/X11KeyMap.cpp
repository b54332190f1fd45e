#include "platform/linux/x11/X11KeyMap.h"

#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace quorvane {

namespace {

// The modifiers on X11, in kModifiers order: Ctrl and Shift have bits of their own; Alt and
// Super have whichever Mod bit the map gives their keys. Posted keys press the first keysym.
struct XModifier {
    Modifier modifier;
    unsigned int fixedMask; // 0: looked up in the map
    KeySym keysyms[3];
};
constexpr XModifier kXModifiers[] = {
    {Modifier::ctrl, ControlMask, {XK_Control_L, XK_Control_R, NoSymbol}},
    {Modifier::shift, ShiftMask, {XK_Shift_L, XK_Shift_R, NoSymbol}},
    {Modifier::alt, 0, {XK_Alt_L, XK_Alt_R, XK_Meta_L}},
    {Modifier::super, 0, {XK_Super_L, XK_Super_R, NoSymbol}},
};
constexpr bool inModifierOrder() {
    if (std::size(kXModifiers) != std::size(kModifiers))
        return false;
    for (size_t n = 0; n < std::size(kModifiers); ++n)
        if (kXModifiers[n].modifier != kModifiers[n])
            return false;
    return true;
}
static_assert(inModifierOrder());

// The keysym of each known key, from its XKB name.
struct KeyKeysym {
    int key;
    KeySym keysym;
};
const std::vector<KeyKeysym>& keysyms() {
    static const std::vector<KeyKeysym> table = [] {
        std::vector<KeyKeysym> keys;
        for (const KeyName& k : knownKeys())
            keys.push_back({k.key, XStringToKeysym(k.keysym)});
        return keys;
    }();
    return table;
}

size_t indexOf(Modifier modifier) {
    return size_t(std::find(std::begin(kModifiers), std::end(kModifiers), modifier) -
                  std::begin(kModifiers));
}

} // namespace

X11KeyMap::X11KeyMap(_XDisplay* display)
    : display_(display) {
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (!map)
        return;
    for (int mod = 0; mod < 8; ++mod) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            const int keycode = map->modifiermap[mod * map->max_keypermod + k];
            if (keycode != 0)
                modifierKeys_.push_back({keycode, 1u << mod});
        }
    }
    XFreeModifiermap(map);
    // Alt and Super are expected on Mod1..Mod5: they never claim Shift, Lock or Control, and a
    // bit both claim is Super's.
    unsigned int claimed = ShiftMask | LockMask | ControlMask;
    for (auto m = std::rbegin(kXModifiers); m != std::rend(kXModifiers); ++m) {
        unsigned int mask = m->fixedMask;
        if (mask == 0) {
            for (KeySym keysym : m->keysyms)
                if (keysym != NoSymbol)
                    mask |= maskOfKeysym(keysym);
            mask &= ~claimed;
            claimed |= mask;
        }
        maskOf(m->modifier) = mask;
    }
}

unsigned int& X11KeyMap::maskOf(Modifier modifier) {
    return masks_[indexOf(modifier)];
}

unsigned int X11KeyMap::maskOf(Modifier modifier) const {
    return masks_[indexOf(modifier)];
}

unsigned int X11KeyMap::maskOfKeysym(unsigned long keysym) const {
    const ::KeyCode keycode = XKeysymToKeycode(display_, keysym);
    return keycode ? modifierMaskOf(keycode) : 0;
}

unsigned int X11KeyMap::modifierMaskOf(int xKeycode) const {
    unsigned int mask = 0;
    for (const ModifierKey& key : modifierKeys_)
        if (key.xKeycode == xKeycode)
            mask |= key.mask;
    return mask;
}

unsigned long X11KeyMap::keysym(int key) {
    for (const KeyKeysym& k : keysyms())
        if (k.key == key)
            return k.keysym;
    return NoSymbol;
}

unsigned long X11KeyMap::keysym(Modifier modifier) {
    return kXModifiers[indexOf(modifier)].keysyms[0];
}

int X11KeyMap::xKeycode(int key) const {
    const KeySym sym = keysym(key);
    return sym != NoSymbol ? XKeysymToKeycode(display_, sym) : 0;
}

int X11KeyMap::key(int xKeycode) const {
    // The groups in order, as xKeycode() finds keys: with a non-Latin first layout the key
    // that types I in the second group is still the I key.
    for (int group = 0; group < XkbNumKbdGroups; ++group) {
        const KeySym sym = XkbKeycodeToKeysym(display_, static_cast<::KeyCode>(xKeycode), group, 0);
        if (sym == NoSymbol)
            continue;
        for (const KeyKeysym& k : keysyms())
            if (k.keysym == sym)
                return k.key;
    }
    return KEY_RESERVED;
}

unsigned int X11KeyMap::xModifiers(Modifiers modifiers, bool* ok) const {
    unsigned int mask = 0;
    bool found = true;
    for (Modifier m : kModifiers) {
        if (!modifiers.testFlag(m))
            continue;
        mask |= maskOf(m);
        found = found && maskOf(m) != 0;
    }
    if (ok)
        *ok = found;
    return found ? mask : 0;
}

Modifiers X11KeyMap::modifiers(unsigned int xState) const {
    Modifiers modifiers;
    for (Modifier m : kModifiers)
        if (maskOf(m) != 0 && (xState & maskOf(m)) != 0)
            modifiers |= m;
    return modifiers;
}

std::vector<int> X11KeyMap::modifierKeycodes(Modifiers modifiers) const {
    std::vector<int> keycodes;
    for (Modifier m : kModifiers) {
        if (!modifiers.testFlag(m))
            continue;
        const int keycode = XKeysymToKeycode(display_, keysym(m));
        if (keycode == 0)
            return {};
        if (std::find(keycodes.begin(), keycodes.end(), keycode) == keycodes.end())
            keycodes.push_back(keycode);
    }
    return keycodes;
}

} // namespace quorvane
