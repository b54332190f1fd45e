#pragma once

#include "platform/KeyEvents.h"

#include <QString>

namespace quorvane {

// Keys where no program may filter or watch the keys of other applications (Wayland): the
// global shortcuts are the desktop's own key bindings, which run `quorvane toggle`. The
// bindings that only post keys derive from this one.
class UnfilteredKeyEvents : public KeyEvents {
public:
    // keysOwner names who binds the shortcuts ("compositor", "desktop") in the problems.
    explicit UnfilteredKeyEvents(QString keysOwner);

    // No filter: every chord is left out, each problem naming where to bind it.
    FilterResult installFilter(const std::vector<NamedChord>& chords, FilterHandler onKeyDown,
                               DisabledHandler onDisabled, ReleaseHandler onReleased) override;
    // Always null: no application is shown the keys of another.
    std::unique_ptr<KeyMonitor> addGlobalMonitor(GlobalHandler onKeyDown) override;
    // Keys of our own windows through Qt; null without a Qt application.
    std::unique_ptr<KeyMonitor> addLocalMonitor(LocalHandler onKeyDown) override;

private:
    QString keysOwner_;
};

} // namespace quorvane
