#pragma once

#include "platform/KeyEvents.h"

#include <memory>

namespace quorvane {

class X11Connection;
class X11GrabbedKeys;
class X11KeyPoster;

// KeyEvents on X11: key grabs as the swallowing filter, XInput2 raw events as the global
// monitor, Qt key events of our own windows as the local monitor, XTest for posting. Without
// an X11 display (no DISPLAY, Wayland without XWayland) it reports that the process may not
// filter or post keys; the local monitor still works.
class X11KeyEvents final : public KeyEvents {
public:
    X11KeyEvents();
    ~X11KeyEvents() override;

    HotkeyRoute hotkeyRoute() const override { return HotkeyRoute::programGrabs; }
    bool mayFilterAndPostKeys() const override;
    void requestFilterAccess() override;
    FilterResult installFilter(const std::vector<NamedChord>& chords, FilterHandler onKeyDown,
                               DisabledHandler onDisabled, ReleaseHandler onReleased) override;
    std::unique_ptr<KeyMonitor> addGlobalMonitor(GlobalHandler onKeyDown) override;
    std::unique_ptr<KeyMonitor> addLocalMonitor(LocalHandler onKeyDown) override;
    bool postKeyPair(int key, Modifiers modifiers) override;

private:
    std::unique_ptr<X11Connection> connection_; // for posting; null without a display
    std::unique_ptr<X11KeyPoster> poster_;
    std::shared_ptr<X11GrabbedKeys> grabbed_;
};

} // namespace quorvane
