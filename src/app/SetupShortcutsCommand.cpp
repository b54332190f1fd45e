/*
 * Sets up desktop shortcuts that run this program's subcommands. Outside GNOME it prints
 * configuration snippets for sway and Hyprland and runs nothing. On GNOME it installs keybindings
 * through gsettings and reports each one added or already present. DesktopShortcuts does the work
 * with the process runner, the gsettings path and this executable's path, and keysOf looks up the
 * keys shown for a subcommand.
 */
#include "app/SetupShortcutsCommand.h"

#include "app/LinuxPlatform.h"
#include "input/DesktopShortcuts.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace quorvane {
namespace {

// Linear search of the shortcut table; an unknown subcommand gives an empty string, so its "Added"
// line then shows no keys.
QString keysOf(const QString& subcommand) {
    for (const DesktopShortcuts::Shortcut& shortcut : DesktopShortcuts::shortcuts())
        if (shortcut.subcommand == subcommand)
            return shortcut.gnomeAccelerator;
    return {};
}

} // namespace

int runSetupShortcutsCommand(Platform& platform, QTextStream& out, QTextStream& err) {
    // findExecutable returns an empty string when gsettings is not on the path; that only matters
    // in the GNOME branch below.
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    DesktopShortcuts shortcuts(*platform.processRunner, gsettings,
                               QCoreApplication::applicationFilePath());
    // Non-GNOME desktops get the printed snippets and status 0 without any keybinding being
    // written.
    if (!DesktopShortcuts::isGnomeDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
        out << "Add these lines to your sway configuration (~/.config/sway/config):\n"
            << shortcuts.swaySnippet()
            << "\nor to your Hyprland configuration (~/.config/hypr/hyprland.conf):\n"
            << shortcuts.hyprlandSnippet()
            << "\nTo hold the key while you speak (press starts, release stops), use these "
               "lines\ninstead of the dictation line, in sway:\n"
            << shortcuts.swayHoldSnippet() << "or in Hyprland:\n"
            << shortcuts.hyprlandHoldSnippet()
            << "\nOn GNOME, run this command in the GNOME session to add the shortcuts.\n";
        return 0;
    }
    if (gsettings.isEmpty()) {
        err << "gsettings was not found on the search path; the GNOME shortcuts were not "
               "written.\n";
        return 1;
    }
    const DesktopShortcuts::Outcome outcome = shortcuts.installOnGnome();
    // The added and already-present lines are written before ok is checked, so a partial install
    // still shows what was done before the failure.
    for (const QString& subcommand : outcome.added)
        out << "Added: " << keysOf(subcommand) << " runs " << shortcuts.commandLine(subcommand)
            << "\n";
    for (const QString& subcommand : outcome.present)
        out << "Already set: a shortcut runs quorvane " << subcommand << "\n";
    if (!outcome.ok) {
        err << outcome.problem << "\nThe GNOME shortcuts were not written.\n";
        return 1;
    }
    out << "Change the keys in Settings > Keyboard > Keyboard Shortcuts > Custom Shortcuts.\n";
    return 0;
}

} // namespace quorvane
