/*
 * Keeps each window's applied state and its pending changes, keyed by the compositor's handle. The
 * set calls touch only pending; done copies pending to current and stamps activatedAt from a
 * running count of done calls. active() then picks, among the windows whose current state is
 * activated, the one with the highest stamp.
 */
#include "platform/linux/wayland/ToplevelList.h"

namespace quorvane {

ToplevelList::Entry* ToplevelList::find(Handle handle) {
    const auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : &it->second;
}

quint64 ToplevelList::add(Handle handle) {
    if (Entry* entry = find(handle))
        return entry->current.id;
    Entry entry;
    // Ids come from a counter that only grows, so the id of a removed window is not handed out
    // again.
    entry.current.id = ++lastId_;
    entry.pending = entry.current;
    windows_.emplace(handle, entry);
    return entry.current.id;
}

void ToplevelList::setTitle(Handle handle, const QString& title) {
    if (Entry* entry = find(handle))
        entry->pending.title = title;
}

void ToplevelList::setAppId(Handle handle, const QString& appId) {
    if (Entry* entry = find(handle))
        entry->pending.appId = appId;
}

void ToplevelList::setActivated(Handle handle, bool activated) {
    if (Entry* entry = find(handle))
        entry->pending.activated = activated;
}

void ToplevelList::done(Handle handle) {
    Entry* entry = find(handle);
    if (!entry)
        return;
    ++doneCount_;
    // Only a change from inactive to active stamps the window. If A became active at done 3 and B
    // at done 5, B wins while both still report active.
    if (entry->pending.activated && !entry->current.activated)
        entry->activatedAt = doneCount_;
    entry->current = entry->pending;
}

void ToplevelList::remove(Handle handle) {
    windows_.erase(handle);
}

std::optional<ToplevelList::Toplevel> ToplevelList::active() const {
    const Entry* latest = nullptr;
    for (const auto& [handle, entry] : windows_) {
        if (entry.current.activated && (!latest || entry.activatedAt > latest->activatedAt))
            latest = &entry;
    }
    if (!latest)
        return std::nullopt;
    return latest->current;
}

ToplevelList::Handle ToplevelList::handle(quint64 id, const QString& appId) const {
    for (const auto& [handle, entry] : windows_) {
        if (entry.current.id == id && entry.current.appId == appId)
            return handle;
    }
    return nullptr;
}

} // namespace quorvane
