/*
 * Builds the program's hotkey table once and hands out a reference to it. Each entry ties a key
 * chord to a command, a label, the shortcut service's action id and description, the matching
 * subcommand and an optional desktop shortcut name.
 */
#include "input/Hotkeys.h"

#include "platform/Words.h"

namespace quorvane {

// Two entries share the toggle command and subcommand. Only the first has an empty desktop name,
// so Super+Space is offered to no desktop as a shortcut of its own.
const std::vector<Hotkey>& hotkeys() {
    // The actions are the ids Plasma keeps the user's own keys under: they never change.
    static const std::vector<Hotkey> table = {
        {{KEY_SPACE, Modifier::super},
         HotkeyCommand::toggle,
         words::toggleHotkey,
         QStringLiteral("toggle"),
         QStringLiteral("Start or stop dictation"),
         QStringLiteral("toggle"),
         {}},
        {{KEY_I, Modifier::super},
         HotkeyCommand::pasteLatestScreenshot,
         words::screenshotHotkey,
         QStringLiteral("paste-screenshot"),
         QStringLiteral("Paste the latest screenshot"),
         QStringLiteral("paste-screenshot"),
         QStringLiteral("Quorvane: paste the newest screenshot")},
        {{KEY_SPACE, Modifier::ctrl | Modifier::shift},
         HotkeyCommand::toggle,
         words::alternateToggleHotkey,
         QStringLiteral("toggle-alternate"),
         QStringLiteral("Start or stop dictation (second shortcut)"),
         QStringLiteral("toggle"),
         QStringLiteral("Quorvane: start or stop dictation")},
    };
    // The function-local static is built on the first call and lives until the program exits, so
    // the returned reference stays valid for every caller.
    return table;
}

} // namespace quorvane
