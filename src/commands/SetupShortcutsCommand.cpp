/*
 * Sets up the hotkeys for the program's subcommands according to the session. On Plasma under
 * Wayland it only explains that the app registers them itself. On any other desktop not taken for
 * GNOME it prints sway and Hyprland snippets. On GNOME it installs custom shortcuts through
 * gsettings and reports which were added, replaced or already there.
 */
#include "commands/SetupShortcutsCommand.h"

#include "input/DesktopShortcuts.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace quorvane {
namespace {

// The GNOME accelerator for a subcommand, or an empty string when no shortcut is defined for it;
// used only in the report.
QString keysOf(const QString& subcommand) {
    const DesktopShortcuts::Shortcut* shortcut = DesktopShortcuts::shortcutFor(subcommand);
    return shortcut ? shortcut->gnomeAccelerator : QString();
}

} // namespace

int runSetupShortcutsCommand(Platform& platform, QTextStream& out, QTextStream& err) {
    // Empty when gsettings is not on the search path; it is checked only on the GNOME path, so the
    // Plasma and snippet paths work without it.
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    // The shortcuts are built around this program's own executable path.
    DesktopShortcuts shortcuts(*platform.processRunner, gsettings,
                               QCoreApplication::applicationFilePath());
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    // Plasma without a Wayland display goes on to the checks below and, unless it is also taken
    // for GNOME, gets the snippets.
    if (DesktopShortcuts::isKdeDesktop(desktop) &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // Plasma's own shortcut service holds the program's shortcuts while it runs.
        out << "On Plasma, Quorvane registers its shortcuts with the desktop while it runs (by "
               "default Super+Space or Ctrl+Shift+Space starts and stops dictation, Super+I pastes "
               "the newest screenshot); nothing needs to be added.\n"
               "Change them in System Settings > Shortcuts > Quorvane.\n";
        return 0;
    }
    if (!DesktopShortcuts::isGnomeDesktop(desktop)) {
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
    // The added, replaced and present lists are printed before ok is checked, so what was done
    // before a problem is still reported.
    const DesktopShortcuts::Outcome outcome = shortcuts.installOnGnome();
    for (const QString& subcommand : outcome.added)
        out << "Added: " << keysOf(subcommand) << " runs " << shortcuts.commandLine(subcommand)
            << "\n";
    for (const QString& subcommand : outcome.replaced)
        out << "Replaced: the shortcut for quorvane " << subcommand
            << ", whose program is gone, now runs " << shortcuts.commandLine(subcommand) << "\n";
    for (const QString& subcommand : outcome.present)
        out << "Already set: a shortcut runs quorvane " << subcommand << "\n";
    // The problem and the note go to err, with status 1.
    if (!outcome.ok) {
        err << outcome.problem << "\nThe GNOME shortcuts were not written.\n";
        return 1;
    }
    out << "Change the keys in Settings > Keyboard > Keyboard Shortcuts > Custom Shortcuts.\n";
    return 0;
}

} // namespace quorvane
