#pragma once

#include "platform/Keys.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace quorvane {

// One key-down: the key (KEY_RESERVED for a key the program has no name for) and the
// modifiers held.
struct KeyDown {
    int key = KEY_RESERVED;
    Modifiers modifiers;
    bool isRepeat = false;
};

// A chord the filter is asked for, with the action it runs: the id a desktop's shortcut
// service stores it by ("toggle"), the words its settings show and the `quorvane` subcommand
// a desktop's own key binding runs for it. A binding passes them on and knows nothing of
// what they mean.
struct NamedChord {
    KeyChord chord;
    QString action;      // empty: the chord's keys name it
    QString description; // empty: as the action
    QString subcommand;  // empty: there is none
};

// An installed swallowing filter. Destroying it removes the filter; no call follows.
class KeyFilter {
public:
    struct Restored {
        bool complete = false; // every chord the filter was asked for is filtered again
        QStringList problems;  // one sentence per chord left out, naming it
    };

    virtual ~KeyFilter() = default;
    // Turns the filter on again after it was disabled, with every chord it was asked for (one
    // left out before is tried again); chords that cannot be filtered now are left out, named in
    // problems, and the result is not complete.
    virtual Restored enable() = 0;
};

// An installed key monitor. Destroying it removes the monitor; no call follows.
class KeyMonitor {
public:
    virtual ~KeyMonitor() = default;
};

// Who turns the hotkeys into the program's commands on this session.
enum class HotkeyRoute {
    programGrabs,       // the program filters the keys itself (X11 key grabs)
    desktopService,     // the desktop's shortcut service, which the program registers with (Plasma)
    gnomeShortcuts,     // GNOME's custom keybindings run the commands; keys posted via the portal
    compositorBindings, // the compositor's own key bindings run the commands (sway, Hyprland)
};

// System-wide keyboard access: a swallowing hotkey filter, key monitors and synthetic keys.
// Every handler runs on the main thread.
class KeyEvents {
public:
    // Returns true to swallow the key-down.
    using FilterHandler = std::function<bool(const KeyDown&)>;
    // A key of a chord whose key-down the filter swallowed went up, so the chord is no longer
    // held; `press` is that key-down as the filter handler saw it. Once per swallowed press
    // (auto-repeated key-downs of a held key are not new presses).
    using ReleaseHandler = std::function<void(const KeyDown& press)>;
    // The filter stopped filtering (the system disabled it, the keyboard map changed).
    using DisabledHandler = std::function<void()>;
    using GlobalHandler = std::function<void(const KeyDown&)>;
    // Returns true to swallow the key-down.
    using LocalHandler = std::function<bool(const KeyDown&)>;

    struct FilterResult {
        std::unique_ptr<KeyFilter> filter; // null when no chord at all could be filtered
        QStringList problems;              // one sentence per chord left out, naming it
    };

    virtual ~KeyEvents() = default;

    // Who turns the hotkeys into commands on this session; never fails.
    virtual HotkeyRoute hotkeyRoute() const = 0;
    // True when this process may install the filter and post keys; never fails.
    virtual bool mayFilterAndPostKeys() const = 0;
    // True when postKeyPair can reach other applications' windows; false where the session
    // offers no way to inject keys. Never fails.
    virtual bool mayPostKeys() const { return mayFilterAndPostKeys(); }
    // Asks the system to offer the user that access; does nothing where there is no such prompt.
    virtual void requestFilterAccess() = 0;
    // Gets posting ready where that takes a while or the user's consent (a desktop portal's
    // session), without waiting for it: mayPostKeys turns true once it is ready. Does nothing
    // where posting needs nothing or was refused; never fails.
    virtual void preparePosting() {}
    // Filters key-downs of the chords before any application sees them; a chord's key-down the
    // handler does not swallow is passed on to the focused window. Chords that cannot be
    // filtered are left out and named in problems; the filter is null when none could be.
    // onReleased hears the end of each swallowed chord where the system reports key-ups of
    // filtered keys; where it does not, it is never called.
    virtual FilterResult installFilter(const std::vector<NamedChord>& chords,
                                       FilterHandler onKeyDown, DisabledHandler onDisabled,
                                       ReleaseHandler onReleased) = 0;
    // Reports key-downs going to other applications (never swallowing); null when the system
    // offers no such monitor.
    virtual std::unique_ptr<KeyMonitor> addGlobalMonitor(GlobalHandler onKeyDown) = 0;
    // Reports key-downs going to this process's own windows; null when it cannot be installed.
    virtual std::unique_ptr<KeyMonitor> addLocalMonitor(LocalHandler onKeyDown) = 0;
    // Posts a key-down and key-up of key with exactly these modifiers (other held modifiers are
    // released first); false when nothing could be posted. Leaves no key pressed.
    virtual bool postKeyPair(int key, Modifiers modifiers) = 0;
};

} // namespace quorvane
