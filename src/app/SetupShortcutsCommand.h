#pragma once

#include <QTextStream>

namespace quorvane {

struct Platform;

// `quorvane setup-shortcuts`: on GNOME (XDG_CURRENT_DESKTOP) adds custom keybindings that run
// `quorvane toggle` (Ctrl+Shift+Space) and `quorvane paste-screenshot` (Super+I) with this
// program's absolute path, keeping the user's own and any of ours already there; elsewhere
// prints the lines for sway's and Hyprland's configuration. Returns the exit status: 0 done,
// 1 the keybindings could not be written (the reason is on `err`).
int runSetupShortcutsCommand(Platform& platform, QTextStream& out, QTextStream& err);

} // namespace quorvane
