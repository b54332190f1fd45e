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
    // One shortcut: the program's subcommand and the keys GNOME binds to it.
    struct Shortcut {
        QString subcommand;       // "toggle", "paste-screenshot"
        QString name;             // shown in GNOME's keyboard settings
        QString gnomeAccelerator; // GNOME's syntax, e.g. "<Control><Shift>space"
        QString swayKeys;         // sway's and Hyprland's syntax, e.g. "Ctrl+Shift+space"
    };
    // The program's shortcuts. GNOME takes Super+Space for the input sources, so dictation
    // defaults to Ctrl+Shift+Space there.
    static const std::vector<Shortcut>& shortcuts();
    // Whether XDG_CURRENT_DESKTOP's value (names separated by colons) names GNOME.
    static bool isGnomeDesktop(const QString& xdgCurrentDesktop);

    // What writing the GNOME shortcuts did.
    struct Outcome {
        bool ok = false;
        QString problem;     // why nothing or not everything was written, naming the value
        QStringList added;   // the subcommands given a new keybinding
        QStringList present; // the subcommands that had one already (kept as the user set it)
    };

    // gsettings is the program (an absolute path) run for every read and write, without a
    // shell; programPath is the absolute path the keybindings' commands start.
    DesktopShortcuts(ProcessRunner& runner, QString gsettings, QString programPath);

    // The subcommands that have a GNOME keybinding of ours; absent when the keybindings could
    // not be read (no gsettings, no GNOME schema).
    std::optional<QStringList> boundOnGnome();
    // Adds a GNOME keybinding for every shortcut that has none, after the user's own; existing
    // ones are kept. Fails (ok false, problem set) when a read or write is refused.
    Outcome installOnGnome();
    // The lines for a sway or Hyprland configuration file.
    QString swaySnippet() const;
    QString hyprlandSnippet() const;
    // Hold to talk instead of the dictation line: its press runs `start` (sway: not again for
    // the keyboard's auto-repeat) and its release runs `stop`.
    QString swayHoldSnippet() const;
    QString hyprlandHoldSnippet() const;

    // The command line of a subcommand, quoted for a shell-like parser (GNOME, sway).
    QString commandLine(const QString& subcommand) const;
    // GVariant text of a string array, as gsettings prints and reads it.
    static std::optional<QStringList> parseStringArray(const QString& text);
    static QString formatStringArray(const QStringList& strings);
    static QString formatString(const QString& string);
    static std::optional<QString> parseString(const QString& text);
    // Splits a command line as GNOME does (quotes and backslashes); absent when unbalanced.
    static std::optional<QStringList> splitCommand(const QString& command);

private:
    std::optional<QString> get(const QString& schema, const QString& key, QString* problem);
    bool set(const QString& schema, const QString& key, const QString& value, QString* problem);
    // The subcommand an entry's command runs when it runs this program; empty otherwise.
    QString subcommandOf(const QString& command) const;

    ProcessRunner& runner_;
    QString gsettings_;
    QString programPath_;
};

} // namespace quorvane
