#include "platform/linux/x11/X11ClipboardText.h"

#include "platform/linux/x11/X11ErrorTrap.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <cerrno>
#include <memory>
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quorvane {
namespace {

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

struct XFreeDeleter {
    void operator()(unsigned char* data) const { XFree(data); }
};

// The next event of `window` that `wanted` accepts; false once the deadline has passed.
template <typename Wanted>
bool nextEvent(Display* display, Window window, const QDeadlineTimer& deadline, XEvent& event,
               Wanted wanted) {
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.xany.window == window && wanted(event))
                return true;
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        pollfd socket{ConnectionNumber(display), POLLIN, 0};
        if (::poll(&socket, 1, int(left)) < 0 && errno != EINTR)
            return false;
    }
}

struct Property {
    Atom type = None;
    QByteArray bytes;
};

// Reads and deletes the window's property; deleting it asks an incremental owner for more.
std::optional<Property> takeProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0x1fffffff, True, AnyPropertyType, &type,
                           &format, &items, &after, &raw) != Success)
        return std::nullopt;
    const std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    Property taken;
    taken.type = type;
    if (format == 8 && data)
        taken.bytes = QByteArray(reinterpret_cast<const char*>(data.get()), qsizetype(items));
    return taken;
}

// The selection converted to target; nullopt when the owner refused or did not finish in time.
std::optional<QByteArray> convert(Display* display, Window window, Atom selection, Atom target,
                                  const QDeadlineTimer& deadline) {
    const Atom property = XInternAtom(display, "QUORVANE_CLIPBOARD", False);
    const Atom incremental = XInternAtom(display, "INCR", False);
    XConvertSelection(display, selection, target, property, window, CurrentTime);
    XEvent event;
    if (!nextEvent(display, window, deadline, event, [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.selection == selection &&
                   e.xselection.target == target;
        }))
        return std::nullopt;
    if (event.xselection.property == None)
        return std::nullopt; // the owner has no such type
    std::optional<Property> first = takeProperty(display, window, property);
    if (!first)
        return std::nullopt;
    if (first->type != incremental)
        return first->bytes;
    // Large text comes in pieces: each new value of the property is the next one, and an
    // empty one ends it. Deleting each (takeProperty) asks for the next.
    QByteArray whole;
    for (;;) {
        if (!nextEvent(display, window, deadline, event, [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.atom == property &&
                       e.xproperty.state == PropertyNewValue;
            }))
            return std::nullopt;
        std::optional<Property> piece = takeProperty(display, window, property);
        if (!piece)
            return std::nullopt;
        if (piece->bytes.isEmpty())
            return whole;
        whole += piece->bytes;
    }
}

} // namespace

std::optional<QString> X11ClipboardText::read(int timeoutMs) {
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!display)
        return std::nullopt;
    Display* d = display.get();
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    if (XGetSelectionOwner(d, clipboard) == None)
        return std::nullopt;
    X11ErrorTrap trap(d);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, 0, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
    // The window goes with the connection.
    const QDeadlineTimer deadline(timeoutMs);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    if (std::optional<QByteArray> text = convert(d, window, clipboard, utf8, deadline))
        return QString::fromUtf8(*text);
    if (deadline.hasExpired())
        return std::nullopt;
    if (std::optional<QByteArray> text = convert(d, window, clipboard, XA_STRING, deadline))
        return QString::fromLatin1(*text);
    return std::nullopt;
}

} // namespace quorvane
