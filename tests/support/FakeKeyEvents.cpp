/*
 * Implements the keyboard double. installFilter and the two monitor calls store their handlers in
 * shared slots and return handles whose destruction marks the slot uninstalled, while the test's
 * press, release and disable calls reach the handlers through those slots. Only the newest filter
 * and the newest monitor of each kind can be reached; an older handle still flags its own slot,
 * not the current one.
 */
#include "FakeKeyEvents.h"

namespace quorvane::test {

namespace {

// Removal is what destroying the handle does; the slot is marked, not freed, so the test can
// check for a handler that outlives its handle.
template <class SlotPtr> class FakeHandle final : public KeyMonitor {
public:
    explicit FakeHandle(SlotPtr slot)
        : slot_(std::move(slot)) {}
    // Only the flag changes; the handler stays in the slot.
    ~FakeHandle() override { slot_->installed = false; }

private:
    SlotPtr slot_;
};

} // namespace

KeyEvents::FilterResult FakeKeyEvents::installFilter(const std::vector<NamedChord>& chords,
                                                     FilterHandler onKeyDown,
                                                     DisabledHandler onDisabled,
                                                     ReleaseHandler onReleased) {
    // Installs are counted and chords recorded even when installation fails, and problemsToReport
    // comes back either way.
    ++filterInstalls;
    lastChords = chords;
    FilterResult result;
    result.problems = problemsToReport;
    // With installFails the result carries problems but no filter, and filter_ keeps any earlier
    // slot.
    if (installFails)
        return result;
    auto slot = std::make_shared<FilterSlot>();
    slot->onKeyDown = std::move(onKeyDown);
    slot->onDisabled = std::move(onDisabled);
    slot->onReleased = std::move(onReleased);
    // This replaces any earlier filter; the earlier Filter handle still points at its own slot.
    filter_ = slot;

    class Filter final : public KeyFilter {
    public:
        Filter(std::shared_ptr<FilterSlot> s, FakeKeyEvents* owner)
            : slot(std::move(s))
            , owner(owner) {}
        ~Filter() override { slot->installed = false; }
        // Re-enabling is counted, switches the slot back on, and reports complete only when
        // enableProblems is empty.
        Restored enable() override {
            ++owner->filterEnables;
            slot->enabled = true;
            return {owner->enableProblems.isEmpty(), owner->enableProblems};
        }
        std::shared_ptr<FilterSlot> slot;
        FakeKeyEvents* owner;
    };
    result.filter = std::make_unique<Filter>(slot, this);
    return result;
}

std::unique_ptr<KeyMonitor> FakeKeyEvents::addGlobalMonitor(GlobalHandler onKeyDown) {
    // Each call makes a fresh slot, so hasGlobalMonitor reflects only the newest handle.
    global_ = std::make_shared<Slot<GlobalHandler>>();
    global_->handler = std::move(onKeyDown);
    return std::make_unique<FakeHandle<std::shared_ptr<Slot<GlobalHandler>>>>(global_);
}

std::unique_ptr<KeyMonitor> FakeKeyEvents::addLocalMonitor(LocalHandler onKeyDown) {
    local_ = std::make_shared<Slot<LocalHandler>>();
    local_->handler = std::move(onKeyDown);
    return std::make_unique<FakeHandle<std::shared_ptr<Slot<LocalHandler>>>>(local_);
}

bool FakeKeyEvents::postKeyPair(int key, Modifiers modifiers) {
    // On failure nothing is added to posted.
    if (postFails)
        return false;
    posted.push_back({key, modifiers});
    return true;
}

bool FakeKeyEvents::pressThroughFilter(const KeyDown& event) {
    // A disabled filter sees no keys until enable() is called on its handle.
    if (!hasFilter() || !filter_->enabled || !filter_->onKeyDown)
        return false;
    return filter_->onKeyDown(event);
}

bool FakeKeyEvents::releaseThroughFilter(const KeyDown& press) {
    if (!hasFilter() || !filter_->enabled || !filter_->onReleased)
        return false;
    // Release has no result, so true only says a handler was there.
    filter_->onReleased(press);
    return true;
}

void FakeKeyEvents::disableFilter() {
    if (!hasFilter())
        return;
    // The slot stays installed but disabled, and onDisabled runs at once on the caller's thread.
    filter_->enabled = false;
    if (filter_->onDisabled)
        filter_->onDisabled();
}

bool FakeKeyEvents::pressToOtherApplication(const KeyDown& event) {
    if (!hasGlobalMonitor() || !global_->handler)
        return false;
    // The global handler's answer is not asked for; true only means it saw the key.
    global_->handler(event);
    return true;
}

bool FakeKeyEvents::pressToOwnWindow(const KeyDown& event) {
    if (!hasLocalMonitor() || !local_->handler)
        return false;
    return local_->handler(event);
}

} // namespace quorvane::test
