// A system tray of the older X11 kind (XEmbed), for tests of the tray icon on a desktop
// without a StatusNotifier host: it owns _NET_SYSTEM_TRAY_S0, announces itself, and docks
// each icon that asks into a strip at the top-left of the screen. It prints "docked WINDOW"
// for each icon and runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>

namespace {

// The opcode value a dock request carries in data.l[1] of a _NET_SYSTEM_TRAY_OPCODE message; the
// icon window comes in data.l[2].
constexpr long kRequestDock = 0;
constexpr int kIconSize = 24;

} // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "tray: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = SubstructureNotifyMask | StructureNotifyMask;
    // An override-redirect strip at (0, 0), 8 × 24 = 192 by 24 pixels, so no window manager moves
    // it; docked icons become its children.
    const Window strip =
        XCreateWindow(display, root, 0, 0, 8 * kIconSize, kIconSize, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display, strip);

    char selectionName[32];
    // On screen 0 this gives _NET_SYSTEM_TRAY_S0; owning that selection is what makes this program
    // the tray for the screen.
    std::snprintf(selectionName, sizeof selectionName, "_NET_SYSTEM_TRAY_S%d", screen);
    const Atom selection = XInternAtom(display, selectionName, False);
    const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom manager = XInternAtom(display, "MANAGER", False);
    const Atom orientation = XInternAtom(display, "_NET_SYSTEM_TRAY_ORIENTATION", False);
    const long horizontal = 0;
    XChangeProperty(display, strip, orientation, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&horizontal), 1);
    XSetSelectionOwner(display, selection, strip, CurrentTime);
    // Reading the owner back confirms the claim; when the strip does not hold it, the program
    // exits with 1 before announcing anything.
    if (XGetSelectionOwner(display, selection) != strip) {
        std::fprintf(stderr, "tray: another tray owns %s\n", selectionName);
        return 1;
    }
    // The MANAGER client message on the root window tells waiting icons that a tray exists, with
    // time, selection atom and owner window in data.l[0..2].
    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = manager;
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = long(selection);
    announce.xclient.data.l[2] = long(strip);
    XSendEvent(display, root, False, StructureNotifyMask, &announce);
    XFlush(display);
    // Printed only after the announcement is flushed, so a test that reads "ready" knows icons can
    // dock.
    std::printf("ready\n");
    std::fflush(stdout);

    int docked = 0;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.message_type != opcode ||
            event.xclient.data.l[1] != kRequestDock)
            continue;
        const Window icon = Window(event.xclient.data.l[2]);
        // Icons go left to right, 24 pixels apart: the third one docked sits at x = 48.
        XReparentWindow(display, icon, strip, docked * kIconSize, 0);
        XResizeWindow(display, icon, kIconSize, kIconSize);
        XMapRaised(display, icon);
        // XSync makes the reparent, resize and map reach the server before the test reads
        // "docked".
        XSync(display, False);
        ++docked;
        std::printf("docked %lu\n", icon);
        std::fflush(stdout);
    }
}
