#include "platform/linux/x11/X11RawKeyMonitor.h"

#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11ErrorTrap.h"
#include "platform/linux/x11/X11KeyMap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace quorvane {

std::unique_ptr<X11RawKeyMonitor> X11RawKeyMonitor::create(KeyEvents::GlobalHandler onKeyDown,
                                                           HandledElsewhere handledElsewhere) {
    auto connection = X11Connection::open();
    if (!connection)
        return nullptr;
    Display* display = connection->display();
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError))
        return nullptr;
    // 2.1 and later deliver raw events even while another client holds a grab.
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 1))
        return nullptr;

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
    X11ErrorTrap trap(display);
    XISelectEvents(display, connection->rootWindow(), &mask, 1);
    if (trap.sync() != 0)
        return nullptr;
    return std::unique_ptr<X11RawKeyMonitor>(new X11RawKeyMonitor(
        std::move(connection), opcode, std::move(onKeyDown), std::move(handledElsewhere)));
}

X11RawKeyMonitor::X11RawKeyMonitor(std::unique_ptr<X11Connection> connection, int xiOpcode,
                                   KeyEvents::GlobalHandler onKeyDown,
                                   HandledElsewhere handledElsewhere)
    : connection_(std::move(connection))
    , keyMap_(std::make_unique<X11KeyMap>(connection_->display()))
    , xiOpcode_(xiOpcode)
    , onKeyDown_(std::move(onKeyDown))
    , handledElsewhere_(std::move(handledElsewhere)) {
    // Modifiers already held when we start.
    char keys[32] = {};
    XQueryKeymap(connection_->display(), keys);
    for (int keycode = 8; keycode < 256; ++keycode)
        if (keys[keycode / 8] & (1 << (keycode % 8)))
            down_.insert(keycode);
    connection_->watch([this](XEvent& event) { handle(event); });
}

X11RawKeyMonitor::~X11RawKeyMonitor() = default;

unsigned int X11RawKeyMonitor::modifierState() const {
    unsigned int state = 0;
    for (int keycode : down_)
        state |= keyMap_->modifierMaskOf(keycode);
    return state;
}

void X11RawKeyMonitor::handle(XEvent& event) {
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        keyMap_ = std::make_unique<X11KeyMap>(connection_->display());
        return;
    }
    XGenericEventCookie* cookie = &event.xcookie;
    if (event.type != GenericEvent || cookie->extension != xiOpcode_)
        return;
    if (!XGetEventData(connection_->display(), cookie))
        return;
    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
    const int keycode = raw->detail;
    const int type = cookie->evtype;
    const bool repeat = (raw->flags & XIKeyRepeat) != 0;
    XFreeEventData(connection_->display(), cookie);

    if (type == XI_RawKeyRelease) {
        down_.erase(keycode);
        return;
    }
    if (type != XI_RawKeyPress)
        return;
    const unsigned int state = modifierState();
    down_.insert(keycode);
    if (handledElsewhere_ && handledElsewhere_(keycode, state))
        return;
    if (onKeyDown_)
        onKeyDown_({keyMap_->key(keycode), keyMap_->modifiers(state), repeat});
}

} // namespace quorvane
