#pragma once

#include "mainwindow/PermissionStatus.h"

#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace quorvane {

class KeyEvents;
class Workspace;

// Starts the first of settingsCommands(kind) found on the search path; returns the program that
// started, or absent when none did (the reason is logged, naming the programs looked for).
std::optional<QString> openPermissionSettings(PermissionKind kind, Workspace& workspace);

// What the microphone or speech row says after its action: the plan's message, with the
// settings program that opened named, or, when the plan was to open settings and none was
// found, that none was and what to open by hand. `opened` is openPermissionSettings' answer.
QString permissionRequestMessage(PermissionKind kind, const PermissionRequestPlan& plan,
                                 const std::optional<QString>& opened);

// Asking for the access pasting needs, the one way both windows ask: nothing when keys can be
// posted already; else the desktop's own prompt where it has one (the portal's consent on GNOME,
// through preparePosting), the key-access prompt, and the keyboard settings.
struct KeyAccessRequest {
    bool alreadyGranted = false;
    std::optional<QString> settingsProgram; // what opened, when anything did
};
KeyAccessRequest requestKeyAccess(KeyEvents& keyEvents, Workspace& workspace);

// The desktops that run the program's commands from key bindings of their own where the program
// cannot grab keys; they differ in where such a binding is made.
enum class ShortcutDesktop { sway, hyprland, plasma, gnome, other };
// Told from the session's environment: SWAYSOCK, HYPRLAND_INSTANCE_SIGNATURE, then the names in
// XDG_CURRENT_DESKTOP.
ShortcutDesktop shortcutDesktopFrom(const QProcessEnvironment& environment);
// What the Hotkeys row's Fix says where the program grabs no keys: how to bind the dictation
// key on that desktop.
QString hotkeyBindingAdvice(ShortcutDesktop desktop);

} // namespace quorvane
