#pragma once

#include "platform/Keys.h"

#include <QString>
#include <vector>

namespace quorvane {

// What a hotkey does.
enum class HotkeyCommand { toggle, pasteLatestScreenshot };

// One hotkey of the program: its keys, what it does, and how it is named everywhere.
struct Hotkey {
    KeyChord chord;
    HotkeyCommand command;
    QString label;       // how the windows and the log name it: "Super+Space"
    QString action;      // the id a desktop's shortcut service stores it by: "toggle-alternate"
    QString description; // as that service's settings show it: "Start or stop dictation"
    QString subcommand;  // the `quorvane` subcommand that does the same: "toggle"
    // The name of the shortcut the program adds to a desktop that runs the subcommand itself
    // (GNOME's custom keybindings); empty for a hotkey offered to no such desktop.
    QString desktopName;
};

// The program's hotkeys, in the order a key-down is tested against them. Super+Space is the
// dictation key where the program grabs keys; GNOME takes Super+Space for the input sources and
// sway for its floating windows, so the desktops bind dictation to Ctrl+Shift+Space.
const std::vector<Hotkey>& hotkeys();

} // namespace quorvane
