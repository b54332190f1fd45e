#pragma once

#include "platform/KeyEvents.h"

#include <memory>
#include <optional>
#include <vector>

namespace quorvane::test {

// Keyboard access the test drives by hand: it answers whether filtering is allowed, keeps the
// handlers of the installed filter and monitors, and records posted keys.
class FakeKeyEvents final : public KeyEvents {
public:
    struct PostedKey {
        int key;
        Modifiers modifiers;
    };

    HotkeyRoute hotkeyRoute() const override { return route; }
    bool mayFilterAndPostKeys() const override { return mayFilter; }
    bool mayPostKeys() const override { return mayPost.value_or(mayFilter); }
    void requestFilterAccess() override { ++accessRequests; }
    void preparePosting() override { ++postingPreparations; }
    FilterResult installFilter(const std::vector<NamedChord>& chords, FilterHandler onKeyDown,
                               DisabledHandler onDisabled, ReleaseHandler onReleased) override;
    std::unique_ptr<KeyMonitor> addGlobalMonitor(GlobalHandler onKeyDown) override;
    std::unique_ptr<KeyMonitor> addLocalMonitor(LocalHandler onKeyDown) override;
    bool postKeyPair(int key, Modifiers modifiers) override;

    // A key-down reaching the filter; returns whether it was swallowed (false without filter).
    bool pressThroughFilter(const KeyDown& event);
    // A key of a chord swallowed with `press` goes up; false without a filter.
    bool releaseThroughFilter(const KeyDown& press);
    // The system disables the installed filter.
    void disableFilter();
    // A key-down going to another application; returns whether a global monitor saw it.
    bool pressToOtherApplication(const KeyDown& event);
    // A key-down going to our own window; returns whether it was swallowed.
    bool pressToOwnWindow(const KeyDown& event);

    bool hasFilter() const { return filter_ && filter_->installed; }
    bool hasGlobalMonitor() const { return global_ && global_->installed; }
    bool hasLocalMonitor() const { return local_ && local_->installed; }

    // Settings the test changes.
    bool mayFilter = true;
    HotkeyRoute route = HotkeyRoute::programGrabs;
    // Whether the session can inject keys at all; unset: as mayFilter (X11).
    std::optional<bool> mayPost;
    bool installFails = false;    // installFilter returns no filter
    QStringList problemsToReport; // returned with every installFilter
    QStringList enableProblems;   // chords a re-enabled filter leaves out (then incomplete)
    bool postFails = false;

    // What happened.
    int accessRequests = 0;
    int postingPreparations = 0;
    int filterInstalls = 0;
    int filterEnables = 0;
    std::vector<NamedChord> lastChords;
    std::vector<PostedKey> posted;

private:
    template <class Handler> struct Slot {
        Handler handler;
        bool installed = true;
    };
    struct FilterSlot {
        FilterHandler onKeyDown;
        DisabledHandler onDisabled;
        ReleaseHandler onReleased;
        bool installed = true;
        bool enabled = true;
    };
    std::shared_ptr<FilterSlot> filter_;
    std::shared_ptr<Slot<GlobalHandler>> global_;
    std::shared_ptr<Slot<LocalHandler>> local_;
};

} // namespace quorvane::test
