#pragma once

#include "platform/KeyEvents.h"
#include "platform/linux/x11/X11GrabbedKeys.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

union _XEvent;

namespace quorvane {

class X11Connection;
class X11KeyMap;

// The swallowing hotkey filter on X11: passive key grabs on the root window, on a connection
// of its own, for each chord with every combination of the other modifiers (Caps Lock, Num
// Lock and the rest), so plain Space or Ctrl+Space still reach the focused window. A chord
// another client already holds is left out. The grabs are renewed after a keyboard map change
// through the disabled handler and enable(), which tries every chord asked for again.
// A swallowed press holds the keyboard for us until its key goes up, so the release of the key
// or of one of the chord's modifiers reaches us and ends the chord (reported once); the
// keyboard's auto-repeat comes as further presses of the held key (detectable auto-repeat),
// which are reported as repeats.
class X11KeyFilter final : public KeyFilter {
public:
    // The filter with every chord it could grab, or null (with the reasons) when none.
    static KeyEvents::FilterResult install(const std::vector<NamedChord>& chords,
                                           KeyEvents::FilterHandler onKeyDown,
                                           KeyEvents::DisabledHandler onDisabled,
                                           KeyEvents::ReleaseHandler onReleased,
                                           std::shared_ptr<X11GrabbedKeys> registry);
    ~X11KeyFilter() override;

    Restored enable() override;

private:
    X11KeyFilter(std::unique_ptr<X11Connection> connection, KeyEvents::FilterHandler onKeyDown,
                 KeyEvents::DisabledHandler onDisabled, KeyEvents::ReleaseHandler onReleased,
                 std::shared_ptr<X11GrabbedKeys> registry);

    // Grabs each chord; returns one sentence for each chord left out.
    QStringList grab(const std::vector<KeyChord>& chords);
    void ungrabAll();
    // The key of a key-down: the grabbed chord's key for a grabbed keycode.
    int grabbedKey(int xKeycode, const X11KeyMap& keyMap) const;
    void handle(_XEvent& event);
    void passOn(_XEvent& event);
    // Reports the end of the held chord when a key of it went up.
    void releaseHeld(int xKeycode, const X11KeyMap& keyMap);

    // A swallowed press whose chord is still held.
    struct Held {
        int xKeycode = 0;
        unsigned int requiredMask = 0; // the chord's modifier bits
        KeyDown press;
    };

    std::unique_ptr<X11Connection> connection_;
    KeyEvents::FilterHandler onKeyDown_;
    KeyEvents::DisabledHandler onDisabled_;
    KeyEvents::ReleaseHandler onReleased_;
    std::shared_ptr<X11GrabbedKeys> registry_;
    std::vector<KeyChord> wanted_;    // every chord asked for, kept across map changes
    std::vector<KeyChord> installed_; // the chords held right after installation
    std::vector<KeyChord> chords_;    // the chords held now, one per grab
    std::vector<X11GrabbedKeys::Grab> grabs_;
    std::set<int> down_;     // keycodes pressed and not yet released
    std::set<int> passedOn_; // keycodes whose press was passed on, so their release follows
    std::optional<Held> held_;
    std::set<int> swallowed_; // keycodes whose press was swallowed: their repeats are too
};

} // namespace quorvane
