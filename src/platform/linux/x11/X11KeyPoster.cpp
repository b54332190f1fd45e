#include "platform/linux/x11/X11KeyPoster.h"

#include "platform/linux/x11/X11ErrorTrap.h"
#include "platform/linux/x11/X11KeyMap.h"

#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quorvane {

namespace {

// Keys pressed through XTest, released in reverse order when the guard goes.
class PressedKeys {
public:
    explicit PressedKeys(Display* display)
        : display_(display) {}
    ~PressedKeys() {
        while (!keys_.empty())
            release(keys_.back());
        XSync(display_, False);
    }
    void press(int keycode) {
        XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
        keys_.push_back(keycode);
    }
    void release(int keycode) {
        std::erase(keys_, keycode);
        XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    }

private:
    Display* display_;
    std::vector<int> keys_;
};

} // namespace

X11KeyPoster::X11KeyPoster(_XDisplay* display)
    : display_(display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    available_ = display_ && XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor);
}

void X11KeyPoster::releaseHeldModifiers() {
    const X11KeyMap keyMap(display_);
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    for (const X11KeyMap::ModifierKey& key : keyMap.modifierKeys()) {
        const int keycode = key.xKeycode;
        // Locks (Caps, Num) are states, not held keys; only keys down right now are released.
        if (keys[keycode / 8] & (1 << (keycode % 8)))
            XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    }
}

bool X11KeyPoster::post(int key, Modifiers modifiers) {
    if (!available_)
        return false;
    const X11KeyMap keyMap(display_);
    const int keycode = keyMap.xKeycode(key);
    const std::vector<int> modifierKeycodes = keyMap.modifierKeycodes(modifiers);
    if (keycode == 0 || (modifiers && modifierKeycodes.empty()))
        return false;

    X11ErrorTrap trap(display_);
    releaseHeldModifiers();
    {
        PressedKeys pressed(display_);
        for (int modifier : modifierKeycodes)
            pressed.press(modifier);
        pressed.press(keycode);
        pressed.release(keycode);
    }
    return trap.sync() == 0;
}

} // namespace quorvane
