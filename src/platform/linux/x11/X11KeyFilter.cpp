#include "platform/linux/x11/X11KeyFilter.h"

#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11ErrorTrap.h"
#include "platform/linux/x11/X11KeyMap.h"

#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace quorvane {

namespace {

constexpr unsigned int allModifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// Calls f with required plus every combination of the other modifier bits.
template <class F> void forEachModifierCombination(unsigned int required, F f) {
    const unsigned int others = allModifiers & ~required;
    unsigned int subset = others;
    for (;;) {
        f(required | subset);
        if (subset == 0)
            break;
        subset = (subset - 1) & others;
    }
}

} // namespace

KeyEvents::FilterResult X11KeyFilter::install(const std::vector<NamedChord>& named,
                                              KeyEvents::FilterHandler onKeyDown,
                                              KeyEvents::DisabledHandler onDisabled,
                                              KeyEvents::ReleaseHandler onReleased,
                                              std::shared_ptr<X11GrabbedKeys> registry) {
    KeyEvents::FilterResult result;
    auto connection = X11Connection::open();
    if (!connection) {
        result.problems << QStringLiteral("No X11 display — hotkeys cannot be filtered");
        return result;
    }
    std::unique_ptr<X11KeyFilter> filter(
        new X11KeyFilter(std::move(connection), std::move(onKeyDown), std::move(onDisabled),
                         std::move(onReleased), std::move(registry)));
    for (const NamedChord& chord : named)
        filter->wanted_.push_back(chord.chord);
    result.problems = filter->grab(filter->wanted_);
    filter->installed_ = filter->chords_;
    if (!filter->grabs_.empty())
        result.filter = std::move(filter);
    return result;
}

X11KeyFilter::X11KeyFilter(std::unique_ptr<X11Connection> connection,
                           KeyEvents::FilterHandler onKeyDown,
                           KeyEvents::DisabledHandler onDisabled,
                           KeyEvents::ReleaseHandler onReleased,
                           std::shared_ptr<X11GrabbedKeys> registry)
    : connection_(std::move(connection))
    , onKeyDown_(std::move(onKeyDown))
    , onDisabled_(std::move(onDisabled))
    , onReleased_(std::move(onReleased))
    , registry_(std::move(registry)) {
    Bool supported = False;
    // Held keys then repeat as presses without releases in between.
    XkbSetDetectableAutoRepeat(connection_->display(), True, &supported);
    connection_->watch([this](XEvent& event) { handle(event); });
}

X11KeyFilter::~X11KeyFilter() {
    ungrabAll();
    // Closing the connection would release the grabs too; ungrabbing first keeps the
    // registry and the server in step even while the connection lingers in a drain.
}

QStringList X11KeyFilter::grab(const std::vector<KeyChord>& chords) {
    QStringList problems;
    Display* display = connection_->display();
    const Window root = connection_->rootWindow();
    const X11KeyMap keyMap(display);
    X11ErrorTrap trap(display);
    for (const KeyChord& chord : chords) {
        const QString name = chordText(chord);
        const int keycode = keyMap.xKeycode(chord.key);
        bool ok = false;
        const unsigned int required = keyMap.xModifiers(chord.required, &ok);
        if (keycode == 0 || !ok) {
            problems << name + QStringLiteral(" left out — the keyboard map has no key for it");
            continue;
        }
        forEachModifierCombination(required, [&](unsigned int mods) {
            XGrabKey(display, keycode, mods, root, False, GrabModeAsync, GrabModeAsync);
        });
        const int error = trap.sync();
        if (error != 0) {
            // Undo the combinations we did get; the ones another client holds stay theirs, and
            // one an earlier chord also holds (Ctrl+Shift+Super+Space) stays ours.
            forEachModifierCombination(required, [&](unsigned int mods) {
                for (const X11GrabbedKeys::Grab& held : grabs_)
                    if (held.xKeycode == keycode && (mods & held.requiredMask) == held.requiredMask)
                        return;
                XUngrabKey(display, keycode, mods, root);
            });
            trap.sync();
            problems << name +
                            (error == BadAccess
                                 ? QStringLiteral(" left out — already grabbed by another client")
                                 : QStringLiteral(" left out — X error %1").arg(error));
            continue;
        }
        chords_.push_back(chord);
        grabs_.push_back({keycode, required});
    }
    if (registry_)
        registry_->set(this, grabs_);
    connection_->scheduleDrain();
    return problems;
}

void X11KeyFilter::ungrabAll() {
    if (registry_)
        registry_->remove(this);
    chords_.clear();
    if (grabs_.empty())
        return;
    Display* display = connection_->display();
    const Window root = connection_->rootWindow();
    X11ErrorTrap trap(display);
    for (const X11GrabbedKeys::Grab& g : grabs_)
        forEachModifierCombination(g.requiredMask, [&](unsigned int mods) {
            XUngrabKey(display, g.xKeycode, mods, root);
        });
    trap.sync();
    grabs_.clear();
}

KeyFilter::Restored X11KeyFilter::enable() {
    ungrabAll();
    Restored restored;
    // A chord left out now (another client took it, or the map lacks it for a moment) stays
    // wanted: the next enable() tries it again.
    restored.problems = grab(wanted_);
    restored.complete = !grabs_.empty();
    for (const KeyChord& held : installed_) {
        const bool again = std::find(chords_.begin(), chords_.end(), held) != chords_.end();
        restored.complete = restored.complete && again;
    }
    return restored;
}

int X11KeyFilter::grabbedKey(int xKeycode, const X11KeyMap& keyMap) const {
    // The grab holds the key whatever layout group is active: a non-Latin first group types
    // another letter on it, and it is still the hotkey's key.
    for (size_t n = 0; n < grabs_.size(); ++n)
        if (grabs_[n].xKeycode == xKeycode)
            return chords_[n].key;
    return keyMap.key(xKeycode);
}

void X11KeyFilter::handle(XEvent& event) {
    switch (event.type) {
    case KeyPress: {
        const int keycode = static_cast<int>(event.xkey.keycode);
        const bool repeat = down_.count(keycode) > 0;
        down_.insert(keycode);
        const X11KeyMap keyMap(connection_->display());
        const KeyDown down{grabbedKey(keycode, keyMap), keyMap.modifiers(event.xkey.state), repeat};
        // A repeat of a swallowed key whose chord already ended (its modifier went up first)
        // is still ours: it must not type into the focused window.
        if (repeat && swallowed_.count(keycode) > 0 && !(held_ && held_->xKeycode == keycode))
            break;
        const bool swallowed = onKeyDown_ && onKeyDown_(down);
        if (!swallowed) {
            passedOn_.insert(keycode);
            passOn(event);
            break;
        }
        swallowed_.insert(keycode);
        if (!repeat && !held_) {
            unsigned int required = 0;
            for (const X11GrabbedKeys::Grab& g : grabs_)
                if (g.xKeycode == keycode && (event.xkey.state & g.requiredMask) == g.requiredMask)
                    required |= g.requiredMask;
            held_ = Held{keycode, required, down};
        }
        break;
    }
    case KeyRelease: {
        const int keycode = static_cast<int>(event.xkey.keycode);
        down_.erase(keycode);
        swallowed_.erase(keycode);
        if (passedOn_.erase(keycode) > 0)
            passOn(event);
        releaseHeld(keycode, X11KeyMap(connection_->display()));
        break;
    }
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingPointer)
            break;
        // The keycodes and modifier bits may have moved: drop the grabs and let the owner
        // turn the filter back on, which grabs again with the new map.
        ungrabAll();
        if (onDisabled_) {
            const auto onDisabled = onDisabled_;
            onDisabled();
        }
        break;
    default:
        break;
    }
}

void X11KeyFilter::releaseHeld(int xKeycode, const X11KeyMap& keyMap) {
    if (!held_)
        return;
    const bool partOfChord =
        xKeycode == held_->xKeycode || (keyMap.modifierMaskOf(xKeycode) & held_->requiredMask) != 0;
    if (!partOfChord)
        return;
    const KeyDown press = held_->press;
    held_.reset();
    if (onReleased_) {
        const auto onReleased = onReleased_; // the handler may remove the filter
        onReleased(press);
    }
}

void X11KeyFilter::passOn(XEvent& event) {
    Display* display = connection_->display();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return;
    XEvent copy = event;
    copy.xkey.window = focus;
    copy.xkey.subwindow = None;
    X11ErrorTrap trap(display); // the window may be gone
    XSendEvent(display, focus, True, event.type == KeyPress ? KeyPressMask : KeyReleaseMask, &copy);
    trap.sync();
}

} // namespace quorvane
