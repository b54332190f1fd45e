/*
 * Turns permission plans into actions and status-line texts. openPermissionSettings starts a
 * settings program for a permission, and its answer feeds both permissionRequestMessage, which
 * names the program or says none was found, and requestKeyAccess, the key-posting request.
 * shortcutDesktopFrom reads the session environment to pick a desktop, and hotkeyBindingAdvice
 * words where to bind the dictation key on it. The functions keep no state of their own:
 * everything they change lives in the KeyEvents and Workspace they are given.
 */
#include "mainwindow/PermissionRequests.h"

#include "platform/KeyEvents.h"
#include "platform/Workspace.h"

#include <cstdio>

namespace quorvane {

std::optional<QString> openPermissionSettings(PermissionKind kind, Workspace& workspace) {
    const QList<QStringList> commands = settingsCommands(kind);
    QStringList tried;
    // One at a time, so the answer names the program that started.
    for (const QStringList& command : commands) {
        // Empty commands are skipped because front() below needs at least one element.
        if (command.isEmpty())
            continue;
        // Passing each command alone in a one-entry list means a true result identifies exactly
        // this command.
        if (workspace.startFirstAvailable({command}))
            return command.front();
        tried << command.front();
    }
    // The tried list exists only for this log line.
    std::fprintf(stderr, "quorvane: no settings program found for %s (looked for %s)\n",
                 qPrintable(permissionName(kind)), qPrintable(tried.join(QStringLiteral(", "))));
    return std::nullopt;
}

namespace {

// What the line says when none of the settings programs is there: that, and what to open by
// hand (short enough for the status line).
QString noSettingsProgram(PermissionKind kind) {
    switch (kind) {
    case PermissionKind::microphone:
        return QStringLiteral("No settings program found for Microphone: open your desktop's "
                              "sound settings by hand.");
    case PermissionKind::speech:
        return QStringLiteral("No settings program found for Speech: the built-in recognizer "
                              "needs pocketsphinx-en-us.");
    case PermissionKind::accessibility:
        return QStringLiteral("No settings program found for Accessibility: open your desktop's "
                              "keyboard settings by hand.");
    case PermissionKind::hotkeys:
        // Hotkeys has no settings program message and gets an empty string.
        break;
    }
    return {};
}

} // namespace

QString permissionRequestMessage(PermissionKind kind, const PermissionRequestPlan& plan,
                                 const std::optional<QString>& opened) {
    // Plans other than openSettings keep their message unchanged, whatever `opened` holds.
    if (plan.action != PermissionRequestPlan::Action::openSettings)
        return plan.message;
    if (!opened)
        return noSettingsProgram(kind);
    // "Opened Microphone settings." becomes "Opened Microphone settings (pavucontrol)."
    QString message = plan.message;
    // The name goes before the first period, even one in mid-sentence; a message with no period
    // gets it appended at the end.
    const qsizetype end = message.indexOf(QLatin1Char('.'));
    const QString named = QStringLiteral(" (") + *opened + QLatin1Char(')');
    if (end < 0)
        return message + named;
    return message.insert(end, named);
}

KeyAccessRequest requestKeyAccess(KeyEvents& keyEvents, Workspace& workspace) {
    // When keys can already be posted, nothing is prompted or opened.
    if (keyEvents.mayPostKeys())
        return {true, std::nullopt};
    // Order: prepare posting, request the key filter, then open the accessibility settings;
    // settingsProgram is absent when none started.
    keyEvents.preparePosting();
    keyEvents.requestFilterAccess();
    return {false, openPermissionSettings(PermissionKind::accessibility, workspace)};
}

ShortcutDesktop shortcutDesktopFrom(const QProcessEnvironment& environment) {
    // The session sockets win over XDG_CURRENT_DESKTOP; within that list, the first recognized
    // name wins, case-insensitively, e.g. "ubuntu:GNOME" gives gnome and "KDE:GNOME" gives plasma.
    if (!environment.value(QStringLiteral("SWAYSOCK")).isEmpty())
        return ShortcutDesktop::sway;
    if (!environment.value(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE")).isEmpty())
        return ShortcutDesktop::hyprland;
    const QStringList names =
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'));
    for (const QString& name : names) {
        if (name.compare(QLatin1String("sway"), Qt::CaseInsensitive) == 0)
            return ShortcutDesktop::sway;
        if (name.compare(QLatin1String("Hyprland"), Qt::CaseInsensitive) == 0)
            return ShortcutDesktop::hyprland;
        if (name.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return ShortcutDesktop::plasma;
        if (name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return ShortcutDesktop::gnome;
    }
    // Also reached when the variables are unset or empty.
    return ShortcutDesktop::other;
}

QString hotkeyBindingAdvice(ShortcutDesktop desktop) {
    switch (desktop) {
    case ShortcutDesktop::sway:
        return QStringLiteral("sway runs the hotkeys: add the lines \"quorvane setup-shortcuts\" "
                              "prints to ~/.config/sway/config.");
    case ShortcutDesktop::hyprland:
        return QStringLiteral("Hyprland runs the hotkeys: add the lines \"quorvane "
                              "setup-shortcuts\" prints to hyprland.conf.");
    case ShortcutDesktop::plasma:
        return QStringLiteral("On Plasma, start Quorvane from its installed launcher, or bind "
                              "\"quorvane toggle\" in System Settings.");
    case ShortcutDesktop::gnome:
        return QStringLiteral("Bind \"quorvane toggle\" in Settings > Keyboard > Custom "
                              "Shortcuts, or run \"quorvane setup-shortcuts\".");
    // other ends in the generic advice below.
    case ShortcutDesktop::other:
        break;
    }
    return QStringLiteral("This desktop lets no program take keys: bind a key to \"quorvane "
                          "toggle\" in its settings.");
}

} // namespace quorvane
