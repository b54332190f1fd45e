/*
 * Chooses the keystroke that pastes into a given application by matching the application's names
 * against two fixed lists of terminal emulators. forApplication tests the selection-paste
 * terminals first, then the clipboard terminals, and otherwise falls back to Ctrl+V. The helper
 * listed does the case-insensitive comparison over both name fields of the application.
 */
#include "input/PasteKeystroke.h"

#include <QLatin1String>

namespace quorvane {
namespace {

// Terminal emulators, by class name or app id in lower case. Reverse-DNS app ids (Wayland,
// Flatpak) are listed as such.
constexpr QLatin1String kClipboardTerminals[] = {
    QLatin1String("gnome-terminal"),
    QLatin1String("gnome-terminal-server"),
    QLatin1String("org.gnome.terminal"),
    QLatin1String("org.gnome.console"),
    QLatin1String("kgx"),
    QLatin1String("konsole"),
    QLatin1String("org.kde.konsole"),
    QLatin1String("yakuake"),
    QLatin1String("org.kde.yakuake"),
    QLatin1String("alacritty"),
    QLatin1String("kitty"),
    QLatin1String("foot"),
    QLatin1String("footclient"),
    QLatin1String("wezterm"),
    QLatin1String("org.wezfurlong.wezterm"),
    QLatin1String("tilix"),
    QLatin1String("com.gexperts.tilix"),
    QLatin1String("xfce4-terminal"),
    QLatin1String("terminator"),
    QLatin1String("lxterminal"),
    QLatin1String("qterminal"),
    QLatin1String("mate-terminal"),
    QLatin1String("terminology"),
    QLatin1String("sakura"),
    QLatin1String("guake"),
    QLatin1String("tilda"),
    QLatin1String("st"),
    QLatin1String("st-256color"),
    QLatin1String("cool-retro-term"),
    QLatin1String("contour"),
    QLatin1String("com.raggesilver.blackbox"),
    QLatin1String("ghostty"),
    QLatin1String("com.mitchellh.ghostty"),
};

// Terminals without a clipboard paste key: Shift+Insert pastes their primary selection.
constexpr QLatin1String kSelectionTerminals[] = {
    QLatin1String("xterm"), QLatin1String("uxterm"),       QLatin1String("urxvt"),
    QLatin1String("rxvt"),  QLatin1String("rxvt-unicode"), QLatin1String("urxvtc"),
};

// Searches the fixed list linearly and without regard to case. An empty name never matches, so an
// application with no name falls through to the next test.
template <size_t N> bool listed(const QLatin1String (&names)[N], const QString& name) {
    if (name.isEmpty())
        return false;
    for (const QLatin1String& known : names)
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The application matches if either of its two name fields is on the list.
template <size_t N> bool listed(const QLatin1String (&names)[N], const RunningApplication& app) {
    return listed(names, app.bundleIdentifier) || listed(names, app.localizedName);
}

} // namespace

// The answer comes from the keystroke alone: only plain Ctrl+V counts as a non-terminal key, so
// both Ctrl+Shift+V and Shift+Insert return true.
bool PasteKeystroke::isTerminals() const {
    return !(key == KEY_V && modifiers == Modifier::ctrl);
}

PasteKeystroke
PasteKeystroke::forApplication(const std::optional<RunningApplication>& application) {
    // For example, an application named "URxvt" matches here despite the case and gets
    // Shift+Insert with usesPrimarySelection set, so the text must also be put in the primary
    // selection.
    if (application && listed(kSelectionTerminals, *application))
        return {KEY_INSERT, Modifier::shift, true};
    if (application && listed(kClipboardTerminals, *application))
        return {KEY_V, Modifier::ctrl | Modifier::shift, false};
    // Also reached when no application is given.
    return {KEY_V, Modifier::ctrl, false};
}

} // namespace quorvane
