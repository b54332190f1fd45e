#pragma once

#include "platform/KeyEvents.h"

#include <QDBusConnection>
#include <memory>

namespace quorvane {

class KWinFakeInput;

// KeyEvents on KDE Plasma's Wayland session: the hotkeys as KGlobalAccel shortcuts on the
// session bus, keys posted through KWin's fake-input, Qt key events of our own windows as the
// local monitor. Wayland shows no program the keys going to others, so there is no global
// monitor.
class KdeKeyEvents final : public KeyEvents {
public:
    // bus carries the shortcut service; fakeInput may be null (KWin did not grant it).
    KdeKeyEvents(QDBusConnection bus, std::unique_ptr<KWinFakeInput> fakeInput);
    ~KdeKeyEvents() override;

    // True when KWin gave this program fake-input (the shortcuts need no permission).
    HotkeyRoute hotkeyRoute() const override { return HotkeyRoute::desktopService; }
    bool mayFilterAndPostKeys() const override;
    void requestFilterAccess() override;
    FilterResult installFilter(const std::vector<NamedChord>& chords, FilterHandler onKeyDown,
                               DisabledHandler onDisabled, ReleaseHandler onReleased) override;
    std::unique_ptr<KeyMonitor> addGlobalMonitor(GlobalHandler onKeyDown) override;
    std::unique_ptr<KeyMonitor> addLocalMonitor(LocalHandler onKeyDown) override;
    bool postKeyPair(int key, Modifiers modifiers) override;

private:
    QDBusConnection bus_;
    std::unique_ptr<KWinFakeInput> fakeInput_;
};

// True in a Plasma session on Wayland: XDG_CURRENT_DESKTOP names KDE and WAYLAND_DISPLAY is set.
bool isKdeWaylandSession();

} // namespace quorvane
