// Presses the hotkey (Ctrl+Shift+Space) through XTest each time a line arrives on standard
// input, from one open display connection, and answers each with the wall-clock time in
// milliseconds at which the press went out. A new xdotool for every press would add its own
// start-up (10–20 ms) before the press to every figure measured from it.
//   hotkey_press_probe   (DISPLAY from the environment)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

namespace {

long long wallMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

} // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "hotkey_press_probe: cannot open the display\n");
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "hotkey_press_probe: the display has no XTest\n");
        XCloseDisplay(display);
        return 1;
    }
    const KeyCode keys[] = {XKeysymToKeycode(display, XK_Control_L),
                            XKeysymToKeycode(display, XK_Shift_L),
                            XKeysymToKeycode(display, XK_space)};
    std::string line;
    while (std::getline(std::cin, line)) {
        const long long pressed = wallMs();
        for (KeyCode key : keys)
            XTestFakeKeyEvent(display, key, True, CurrentTime);
        XFlush(display);
        for (int i = 2; i >= 0; --i)
            XTestFakeKeyEvent(display, keys[i], False, CurrentTime);
        XSync(display, False);
        std::printf("%lld\n", pressed);
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
