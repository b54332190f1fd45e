#pragma once

#include <QString>
#include <QtGlobal>
#include <map>
#include <optional>

namespace quorvane {

// The toplevel windows a compositor tells us about, as its events describe them. A handle is
// the compositor's object for one window (an opaque key here). Title, app id and activation
// arrive in pieces and take effect together when the compositor says they are complete
// (done); a compositor without such a marker calls done after each change.
class ToplevelList {
public:
    using Handle = const void*;

    struct Toplevel {
        quint64 id = 0; // ours, never 0 and never given to another window of this list
        QString title;
        QString appId;
        bool activated = false;

        bool operator==(const Toplevel&) const = default;
    };

    // A new window; returns its id. A handle already listed keeps its id and what it had.
    quint64 add(Handle handle);
    // Pending changes of a listed window; ignored for a handle that is not listed.
    void setTitle(Handle handle, const QString& title);
    void setAppId(Handle handle, const QString& appId);
    void setActivated(Handle handle, bool activated);
    // Applies the pending changes of the window; ignored for a handle that is not listed.
    void done(Handle handle);
    // The window has gone: it is no longer listed and its id stays unused.
    void remove(Handle handle);

    // The active window: the one that became active last among those that still are;
    // absent when none is. (Between one window's activation and the other's deactivation
    // both say they are active.)
    std::optional<Toplevel> active() const;
    // The handle of the listed window with this id and app id (a window id of another kind,
    // such as one of our own windows, must not hit a window of the list); null when there is
    // none.
    Handle handle(quint64 id, const QString& appId) const;
    std::size_t size() const { return windows_.size(); }

private:
    struct Entry {
        Toplevel current;
        Toplevel pending;
        quint64 activatedAt = 0; // when it last became active, in done() calls
    };
    Entry* find(Handle handle);

    std::map<Handle, Entry> windows_;
    quint64 lastId_ = 0;
    quint64 doneCount_ = 0;
};

} // namespace quorvane
