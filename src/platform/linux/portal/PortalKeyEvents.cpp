#include "platform/linux/portal/PortalKeyEvents.h"

#include "platform/linux/X11KeyMap.h"

#include <X11/keysym.h>

namespace quorvane {
namespace {

std::vector<int> modifierKeysyms(quint64 flags) {
    std::vector<int> keysyms;
    if (flags & (KeyFlag::control | KeyFlag::command))
        keysyms.push_back(XK_Control_L);
    if (flags & KeyFlag::shift)
        keysyms.push_back(XK_Shift_L);
    if (flags & KeyFlag::option)
        keysyms.push_back(XK_Alt_L);
    if (flags & KeyFlag::fn)
        keysyms.push_back(XK_Super_L);
    return keysyms;
}

} // namespace

PortalKeyEvents::PortalKeyEvents(QDBusConnection bus, QString tokenFile)
    : UnfilteredKeyEvents(QStringLiteral("desktop"))
    , portal_(std::make_unique<RemoteDesktopPortal>(std::move(bus), std::move(tokenFile))) {
    // The user agreed before and the portal remembers it: no dialog, so the first paste of this
    // run finds the session ready.
    if (portal_->hasRestoreToken())
        portal_->start();
}

PortalKeyEvents::~PortalKeyEvents() = default;

std::vector<RemoteDesktopPortal::KeysymEvent> PortalKeyEvents::keysymEvents(int keyCode,
                                                                            quint64 flags) {
    // The portal takes X keysyms, whatever the keyboard layout.
    const int key = int(X11KeyMap::keysym(keyCode));
    if (key == 0)
        return {};
    const std::vector<int> modifiers = modifierKeysyms(flags);
    std::vector<RemoteDesktopPortal::KeysymEvent> events;
    events.reserve(2 * modifiers.size() + 2);
    for (int m : modifiers)
        events.push_back({m, true});
    events.push_back({key, true});
    events.push_back({key, false});
    for (auto m = modifiers.crbegin(); m != modifiers.crend(); ++m)
        events.push_back({*m, false});
    return events;
}

bool PortalKeyEvents::mayFilterAndPostKeys() const {
    return false;
}

bool PortalKeyEvents::mayPostKeys() const {
    return portal_->state() == RemoteDesktopPortal::State::started;
}

void PortalKeyEvents::requestFilterAccess() {
    // The desktop's own shortcuts run our commands; the portal asks when a paste needs it.
}

void PortalKeyEvents::preparePosting() {
    portal_->start();
}

bool PortalKeyEvents::postKeyPair(int keyCode, quint64 flags) {
    const auto events = keysymEvents(keyCode, flags);
    return !events.empty() && portal_->send(events);
}

} // namespace quorvane
