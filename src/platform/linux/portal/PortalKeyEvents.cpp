#include "platform/linux/portal/PortalKeyEvents.h"

#include "platform/linux/x11/X11KeyMap.h"

namespace quorvane {
PortalKeyEvents::PortalKeyEvents(QDBusConnection bus, QString tokenFile)
    : UnfilteredKeyEvents(QStringLiteral("desktop"))
    , portal_(std::make_unique<RemoteDesktopPortal>(std::move(bus), std::move(tokenFile))) {
    // The user agreed before and the portal remembers it: no dialog, so the first paste of this
    // run finds the session ready.
    if (portal_->hasRestoreToken())
        portal_->start();
}

PortalKeyEvents::~PortalKeyEvents() = default;

std::vector<RemoteDesktopPortal::KeysymEvent> PortalKeyEvents::keysymEvents(int key,
                                                                            Modifiers modifiers) {
    // The portal takes X keysyms, whatever the keyboard layout.
    const int keysym = int(X11KeyMap::keysym(key));
    if (keysym == 0)
        return {};
    std::vector<int> held;
    for (Modifier m : kModifiers)
        if (modifiers.testFlag(m))
            held.push_back(int(X11KeyMap::keysym(m)));
    std::vector<RemoteDesktopPortal::KeysymEvent> events;
    events.reserve(2 * held.size() + 2);
    for (int m : held)
        events.push_back({m, true});
    events.push_back({keysym, true});
    events.push_back({keysym, false});
    for (auto m = held.crbegin(); m != held.crend(); ++m)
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

bool PortalKeyEvents::postKeyPair(int key, Modifiers modifiers) {
    const auto events = keysymEvents(key, modifiers);
    return !events.empty() && portal_->send(events);
}

} // namespace quorvane
