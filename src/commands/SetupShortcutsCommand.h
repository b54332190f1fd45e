#pragma once

#include <QTextStream>

namespace quorvane {

struct Platform;

// `quorvane setup-shortcuts`: on GNOME (XDG_CURRENT_DESKTOP) adds custom keybindings that run
// `quorvane toggle` (Ctrl+Shift+Space) and `quorvane paste-screenshot` (Super+I) with this
// program's absolute path, keeping the user's own and any of ours already there (one whose
// program is gone is pointed at this one); on Plasma's Wayland session says that the program
// registers its shortcuts itself and where to change them; elsewhere prints the lines for
// sway's and Hyprland's configuration. Returns the exit status: 0 done,
// 1 the keybindings could not be written (the reason is on `err`).
int runSetupShortcutsCommand(Platform& platform, QTextStream& out, QTextStream& err);

} // namespace quorvane
