#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quorvane {

class ProcessRunner;

// Desktop keyboard shortcuts that run the program's commands, for sessions where the program
// cannot grab keys itself: GNOME's custom keybindings (written through gsettings) and the
// lines a sway or Hyprland user adds to the compositor's configuration.
class DesktopShortcuts {
public:
    // One shortcut: the program's subcommand and the keys bound to it, in each desktop's
    // syntax and as the windows name them.
    struct Shortcut {
        QString subcommand;       // "toggle", "paste-screenshot"
        QString name;             // shown in GNOME's keyboard settings
        QString keys;             // as the user reads them, e.g. "Ctrl+Shift+Space"
        QString gnomeAccelerator; // GNOME's syntax, e.g. "<Control><Shift>space"
        QString swayKeys;         // sway's syntax, e.g. "Ctrl+Shift+space", "Mod4+i"
        QString hyprlandKeys;     // Hyprland's modifiers and key, e.g. "CTRL SHIFT, space"
    };
    // The hotkeys (input/Hotkeys.h) offered to the desktops, one per subcommand, dictation
    // first: Ctrl+Shift+Space toggles dictation on every desktop that binds it.
    static const std::vector<Shortcut>& shortcuts();
    // The shortcut of a subcommand; null for one the program has no shortcut for.
    static const Shortcut* shortcutFor(const QString& subcommand);
    // Whether XDG_CURRENT_DESKTOP's value (names separated by colons) names GNOME, or KDE.
    static bool isGnomeDesktop(const QString& xdgCurrentDesktop);
    static bool isKdeDesktop(const QString& xdgCurrentDesktop);
    // A GNOME accelerator as the user reads it ("<Control><Shift>space" is "Ctrl+Shift+Space",
    // "<Super>i" is "Super+I"); empty for an empty or unreadable one.
    static QString acceleratorText(const QString& gnomeAccelerator);

    // What writing the GNOME shortcuts did.
    struct Outcome {
        bool ok = false;
        QString problem;     // why nothing or not everything was written, naming the value
        QStringList added;   // the subcommands given a new keybinding
        QStringList present; // the subcommands that had one already (kept as the user set it)
        // The subcommands whose keybinding ran a copy of the program that is gone: the entry
        // now runs this program, with the user's keys and name kept.
        QStringList replaced;
    };
    // A keybinding of ours on GNOME: the subcommand it runs and its keys.
    struct Binding {
        QString subcommand;
        QString accelerator; // GNOME's syntax, never empty
    };

    // gsettings is the program (an absolute path) run for every read and write, without a
    // shell; programPath is the absolute path the keybindings' commands start.
    DesktopShortcuts(ProcessRunner& runner, QString gsettings, QString programPath);

    // The GNOME keybindings with keys that run an installed copy of the program, in the list's
    // order; absent when the keybindings could not be read (no gsettings, no GNOME schema).
    std::optional<std::vector<Binding>> bindingsOnGnome();
    // The subcommands of bindingsOnGnome, each once.
    std::optional<QStringList> boundOnGnome();
    // Adds a GNOME keybinding for every shortcut that has none, after the user's own; existing
    // ones are kept, and one whose program is gone is pointed at this program. Fails (ok false,
    // problem set) when a read or write is refused.
    Outcome installOnGnome();
    // The lines for a sway or Hyprland configuration file.
    QString swaySnippet() const;
    QString hyprlandSnippet() const;
    // Hold to talk instead of the dictation line: its press runs `start` (sway: not again for
    // the keyboard's auto-repeat) and its release runs `stop`.
    QString swayHoldSnippet() const;
    QString hyprlandHoldSnippet() const;

    // The command line of a subcommand, quoted for a shell-like parser (sway, Hyprland).
    QString commandLine(const QString& subcommand) const;
    // The same for a GNOME custom keybinding, whose command is expanded like a desktop
    // entry's Exec line first: a % in the path is doubled.
    QString gnomeCommandLine(const QString& subcommand) const;
    // GVariant text of a string array, as gsettings prints and reads it (every escape of
    // GVariant's text format is read; control characters are written escaped).
    static std::optional<QStringList> parseStringArray(const QString& text);
    static QString formatStringArray(const QStringList& strings);
    static QString formatString(const QString& string);
    static std::optional<QString> parseString(const QString& text);
    // Splits a GNOME keybinding's command as GNOME does (%% is %, then quotes and
    // backslashes); absent when unbalanced.
    static std::optional<QStringList> splitCommand(const QString& command);

private:
    std::optional<QString> get(const QString& schema, const QString& key, QString* problem);
    bool set(const QString& schema, const QString& key, const QString& value, QString* problem);
    // What an entry's command runs: the subcommand when it runs a copy of this program
    // (a program named like it), and whether that copy is gone (not an executable file now).
    struct Target {
        QString subcommand; // empty when the command runs something else
        bool gone = false;
    };
    Target targetOf(const QString& command) const;

    ProcessRunner& runner_;
    QString gsettings_;
    QString programPath_;
};

} // namespace quorvane
