/*
 * Checks that PasteKeystroke::forApplication picks the paste chord from the target application's
 * class and instance names: Shift+Insert for one group of terminals, Ctrl+Shift+V for the other
 * terminals, and Ctrl+V for everything else or for no target. isTerminals() is checked to be true
 * exactly when the chosen chord is not Ctrl+V.
 */
#include "input/PasteKeystroke.h"
#include "platform/KeyEvents.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// The three expected chords; the third field is set only on Shift+Insert.
constexpr PasteKeystroke kCtrlV{KEY_V, Modifier::ctrl, false};
constexpr PasteKeystroke kCtrlShiftV{KEY_V, Modifier::ctrl | Modifier::shift, false};
constexpr PasteKeystroke kShiftInsert{KEY_INSERT, Modifier::shift, true};

// Only the two names vary; the other fields are the same for every row.
RunningApplication app(const QString& className, const QString& instance) {
    return {1, className, instance, 0x400001};
}

TEST(PasteKeystrokeTest, ChosenByClassOrInstanceName) {
    struct Row {
        const char* className;
        const char* instance;
        PasteKeystroke expected;
    };
    // Matching is on whole names, in any letter case, against either name; a name that merely
    // contains a terminal's name, such as xterminal-notes, falls back to Ctrl+V.
    const Row rows[] = {
        // X11 WM_CLASS as the terminals set it.
        {"XTerm", "xterm", kShiftInsert},
        {"UXTerm", "uxterm", kShiftInsert},
        {"URxvt", "urxvt", kShiftInsert},
        {"Lxterminal", "lxterminal", kCtrlShiftV},
        {"Gnome-terminal", "gnome-terminal-server", kCtrlShiftV},
        {"konsole", "konsole", kCtrlShiftV},
        {"Alacritty", "Alacritty", kCtrlShiftV},
        {"kitty", "kitty", kCtrlShiftV},
        {"Xfce4-terminal", "xfce4-terminal", kCtrlShiftV},
        {"Tilix", "tilix", kCtrlShiftV},
        {"Terminator", "terminator", kCtrlShiftV},
        // Wayland app ids: only the class name is known.
        {"foot", "", kCtrlShiftV},
        {"org.wezfurlong.wezterm", "", kCtrlShiftV},
        {"org.kde.konsole", "", kCtrlShiftV},
        {"org.gnome.Terminal", "", kCtrlShiftV},
        // Either name is enough, in any case.
        {"", "XTERM", kShiftInsert},
        {"SomeWrapper", "kitty", kCtrlShiftV},
        // Not terminals: names that only contain a terminal's name do not count.
        {"Gedit", "gedit", kCtrlV},
        {"firefox", "Navigator", kCtrlV},
        {"xterminal-notes", "xterminal-notes", kCtrlV},
        {"stalonetray", "st-like", kCtrlV},
        {"", "", kCtrlV},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.className) + " / " + row.instance);
        EXPECT_EQ(PasteKeystroke::forApplication(app(row.className, row.instance)), row.expected);
        // A terminal is whatever gets a terminal's paste key.
        EXPECT_EQ(PasteKeystroke::forApplication(app(row.className, row.instance)).isTerminals(),
                  row.expected != kCtrlV);
    }
}

TEST(PasteKeystrokeTest, NoApplicationPastesWithCtrlV) {
    // With no application at all, the default Ctrl+V is chosen.
    EXPECT_EQ(PasteKeystroke::forApplication(std::nullopt), kCtrlV);
    EXPECT_FALSE(PasteKeystroke::forApplication(std::nullopt).isTerminals());
}

} // namespace
