#pragma once

#include "platform/Keys.h"

struct _XDisplay;

namespace quorvane {

// Synthetic key presses with XTest. Modifiers the user still holds are released first, so the
// target sees exactly the modifiers asked for; every key pressed here is released again before
// post() returns, on every path.
class X11KeyPoster {
public:
    explicit X11KeyPoster(_XDisplay* display);

    // True when the server offers XTest.
    bool isAvailable() const { return available_; }
    // Presses and releases the key with the modifiers; false when XTest is missing or the
    // keyboard map has no key for the key or one of the modifiers.
    bool post(int key, Modifiers modifiers);

private:
    void releaseHeldModifiers();

    _XDisplay* display_;
    bool available_ = false;
};

} // namespace quorvane
