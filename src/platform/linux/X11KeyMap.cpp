/*
 * Maps between the program's key codes and modifier flags and one X connection's keycodes and
 * modifier masks. The constructor reads the modifier map once and records each keycode bound to a
 * modifier, with its bit. From that snapshot it derives which Mod bits carry Super and Alt.
 * Keycode lookups instead ask the display on each call. Keys are found through a fixed keysym
 * table, so a key is matched by what it types, not where it sits.
 */
#include "platform/linux/X11KeyMap.h"

#include "platform/Words.h"

#include <QStringList>
#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace quorvane {

namespace {

// The program's key codes (ANSI positions) and the keysyms that type them.
struct KeyName {
    int keyCode;
    KeySym keysym;
    const char* name;
};
// Codes absent from the table, such as 10 or 24, have neither name nor keysym, and lookups of them
// return null.
constexpr KeyName keyNames[] = {
    {0, XK_a, "A"},
    {1, XK_s, "S"},
    {2, XK_d, "D"},
    {3, XK_f, "F"},
    {4, XK_h, "H"},
    {5, XK_g, "G"},
    {6, XK_z, "Z"},
    {7, XK_x, "X"},
    {8, XK_c, "C"},
    {9, XK_v, "V"},
    {11, XK_b, "B"},
    {12, XK_q, "Q"},
    {13, XK_w, "W"},
    {14, XK_e, "E"},
    {15, XK_r, "R"},
    {16, XK_y, "Y"},
    {17, XK_t, "T"},
    {18, XK_1, "1"},
    {19, XK_2, "2"},
    {20, XK_3, "3"},
    {21, XK_4, "4"},
    {22, XK_6, "6"},
    {23, XK_5, "5"},
    {25, XK_9, "9"},
    {26, XK_7, "7"},
    {28, XK_8, "8"},
    {29, XK_0, "0"},
    {31, XK_o, "O"},
    {32, XK_u, "U"},
    {34, XK_i, "I"},
    {35, XK_p, "P"},
    {36, XK_Return, "Return"},
    {37, XK_l, "L"},
    {38, XK_j, "J"},
    {40, XK_k, "K"},
    {45, XK_n, "N"},
    {46, XK_m, "M"},
    {48, XK_Tab, "Tab"},
    {49, XK_space, "Space"},
    {51, XK_BackSpace, "Backspace"},
    {53, XK_Escape, "Escape"},
    {114, XK_Insert, "Insert"},
};

const KeyName* byCode(int keyCode) {
    for (const KeyName& k : keyNames)
        if (k.keyCode == keyCode)
            return &k;
    return nullptr;
}

} // namespace

X11KeyMap::X11KeyMap(_XDisplay* display)
    : display_(display) {
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (!map)
        return;
    // The map has 8 rows (Shift, Lock, Control, Mod1..Mod5), each max_keypermod wide, with 0 in
    // unused slots. Row mod sets bit 1<<mod, so a keycode in row 3 gives Mod1Mask (8).
    for (int mod = 0; mod < 8; ++mod) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            const int keycode = map->modifiermap[mod * map->max_keypermod + k];
            if (keycode != 0)
                modifierKeys_.push_back({keycode, 1u << mod});
        }
    }
    XFreeModifiermap(map);
    // These must run after modifierKeys_ is filled, since maskOfKeysym reads it. A keysym with no
    // keycode, or one on no modifier row, adds nothing.
    superMask_ = maskOfKeysym(XK_Super_L) | maskOfKeysym(XK_Super_R);
    altMask_ = maskOfKeysym(XK_Alt_L) | maskOfKeysym(XK_Alt_R) | maskOfKeysym(XK_Meta_L);
    // Super and Alt are expected on Mod1..Mod5; never let them claim Shift, Lock or Control.
    superMask_ &= ~(ShiftMask | LockMask | ControlMask);
    // Alt also drops Super's bits, so a Mod bit shared by both counts only as Super.
    altMask_ &= ~(ShiftMask | LockMask | ControlMask | superMask_);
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

unsigned long X11KeyMap::keysym(int keyCode) {
    const KeyName* key = byCode(keyCode);
    return key ? key->keysym : NoSymbol;
}

int X11KeyMap::xKeycode(int keyCode) const {
    const KeyName* key = byCode(keyCode);
    return key ? XKeysymToKeycode(display_, key->keysym) : 0;
}

int X11KeyMap::keyCode(int xKeycode) const {
    // The groups in order, as xKeycode() finds keys: with a non-Latin first layout the key
    // that types I in the second group is still the I key.
    for (int group = 0; group < XkbNumKbdGroups; ++group) {
        // Only level 0, the unshifted symbol, is read, which is what the table's lowercase letter
        // keysyms match.
        const KeySym keysym =
            XkbKeycodeToKeysym(display_, static_cast<::KeyCode>(xKeycode), group, 0);
        for (const KeyName& k : keyNames)
            if (keysym != NoSymbol && k.keysym == keysym)
                return k.keyCode;
    }
    return -1;
}

unsigned int X11KeyMap::xModifiers(quint64 flags, bool* ok) const {
    unsigned int mask = 0;
    bool found = true;
    // Command shares ControlMask with Control. An Option or fn flag with no mapped modifier makes
    // the whole result 0, rather than a mask missing that modifier.
    if (flags & (KeyFlag::control | KeyFlag::command))
        mask |= ControlMask;
    if (flags & KeyFlag::shift)
        mask |= ShiftMask;
    if (flags & KeyFlag::option) {
        mask |= altMask_;
        found = found && altMask_ != 0;
    }
    if (flags & KeyFlag::fn) {
        mask |= superMask_;
        found = found && superMask_ != 0;
    }
    if (ok)
        *ok = found;
    return found ? mask : 0;
}

quint64 X11KeyMap::flags(unsigned int xState) const {
    quint64 flags = 0;
    if (xState & ControlMask)
        flags |= KeyFlag::control;
    if (xState & ShiftMask)
        flags |= KeyFlag::shift;
    if (altMask_ && (xState & altMask_))
        flags |= KeyFlag::option;
    if (superMask_ && (xState & superMask_))
        flags |= KeyFlag::fn;
    return flags;
}

std::vector<int> X11KeyMap::modifierKeycodes(quint64 flags) const {
    std::vector<int> keycodes;
    // Returns false for a keysym no key types, which empties the result. A repeated keycode is
    // added once, so control plus command presses Control_L a single time.
    auto add = [&](KeySym keysym) {
        const int keycode = XKeysymToKeycode(display_, keysym);
        if (keycode == 0)
            return false;
        if (std::find(keycodes.begin(), keycodes.end(), keycode) == keycodes.end())
            keycodes.push_back(keycode);
        return true;
    };
    bool ok = true;
    // Only left-hand keysyms are looked up, so a map that has only a right Control yields an empty
    // result.
    if (flags & (KeyFlag::control | KeyFlag::command))
        ok = ok && add(XK_Control_L);
    if (flags & KeyFlag::shift)
        ok = ok && add(XK_Shift_L);
    if (flags & KeyFlag::option)
        ok = ok && add(XK_Alt_L);
    if (flags & KeyFlag::fn)
        ok = ok && add(XK_Super_L);
    return ok ? keycodes : std::vector<int>{};
}

// For example, fn, control and shift with Space give words::fnKey+Ctrl+Shift+Space, always in this
// order. A code outside the table shows as "key 10".
QString X11KeyMap::chordName(const KeyChord& chord) {
    QStringList parts;
    if (chord.requiredFlags & KeyFlag::fn)
        parts << QString(words::fnKey);
    if (chord.requiredFlags & (KeyFlag::control | KeyFlag::command))
        parts << QStringLiteral("Ctrl");
    if (chord.requiredFlags & KeyFlag::option)
        parts << QStringLiteral("Alt");
    if (chord.requiredFlags & KeyFlag::shift)
        parts << QStringLiteral("Shift");
    const KeyName* key = byCode(chord.keyCode);
    parts << (key ? QString::fromLatin1(key->name) : QStringLiteral("key %1").arg(chord.keyCode));
    return parts.join(QLatin1Char('+'));
}

} // namespace quorvane
