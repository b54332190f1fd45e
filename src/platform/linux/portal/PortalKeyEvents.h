#pragma once

#include "platform/linux/UnfilteredKeyEvents.h"
#include "platform/linux/portal/RemoteDesktopPortal.h"

#include <QDBusConnection>
#include <memory>

namespace quorvane {

// Keys on GNOME's Wayland session: posted by keysym through the desktop portal's RemoteDesktop
// session, which the desktop asks the user to allow. The session is made when a paste first
// needs it (preparePosting), or at once when a restore token from an earlier run is kept, and
// kept for the program's life. Until it is started mayPostKeys is false, so a paste leaves the
// text on the clipboard for the user instead of waiting for the dialog. Global shortcuts are
// the desktop's custom keybindings, which run `quorvane toggle`; nothing here filters or
// watches other applications' keys.
class PortalKeyEvents final : public UnfilteredKeyEvents {
public:
    // bus carries the portal; tokenFile keeps the portal's restore token between runs.
    PortalKeyEvents(QDBusConnection bus, QString tokenFile);
    ~PortalKeyEvents() override;

    // The keysym events that press the key with exactly these modifiers and release them
    // again, modifiers first down and last up; empty for a key with no keysym.
    static std::vector<RemoteDesktopPortal::KeysymEvent> keysymEvents(int key, Modifiers modifiers);

    RemoteDesktopPortal::State portalState() const { return portal_->state(); }

    // False: there is no filter (mayPostKeys tells whether keys can be posted).
    HotkeyRoute hotkeyRoute() const override { return HotkeyRoute::gnomeShortcuts; }
    bool mayFilterAndPostKeys() const override;
    // True once the portal's session is started.
    bool mayPostKeys() const override;
    void requestFilterAccess() override;
    void preparePosting() override;
    // Sends the events to the session without waiting; false without a started session. Held
    // modifiers of the real keyboard are not seen, so they are not released first.
    bool postKeyPair(int key, Modifiers modifiers) override;

private:
    std::unique_ptr<RemoteDesktopPortal> portal_;
};

} // namespace quorvane
