/*
 * Holds the program's help as one shared HelpText and renders it two ways: as wrapped plain text
 * for the terminal and as a roff manual page. helpText builds the table on first use and returns
 * the same object from then on. helpForTerminal sets each section's terms in a 30-column field and
 * wraps the descriptions to 79 columns, while manualPage writes the same sections as tagged
 * paragraphs. In the manual page each string goes through roff, so backslashes, hyphens and a
 * leading dot or quote are printed as text. Both renderings give the sections in the same order.
 */
#include "commands/HelpText.h"

#include <QStringList>

namespace quorvane {

// A function-local static, built once and then shared by both renderers; its initializers follow
// HelpText's field order: summary, description, commands, hotkeys, options, exit status, files,
// environment.
const HelpText& helpText() {
    static const HelpText help{
        QStringLiteral("dictation for the Linux desktop"),
        QStringLiteral(
            "Quorvane turns speech into text in any application: hold or tap the hotkey, "
            "talk, and the words are pasted into the focused window. It runs in the "
            "notification area with a small pill on the screen. Speech is recognized on "
            "this computer, by the built-in recognizer or by a downloaded model. Without a "
            "command it starts the app, or brings the running one forward; the commands "
            "below run without a window, except toggle, start, stop, cancel, "
            "paste-screenshot and preferences, which ask the running app. toggle ignores a "
            "second toggle within 0.25 s; start, stop and cancel always do what they say, or "
            "say that there was nothing to do, so a shortcut can bind start to the press of a "
            "key and stop to its release."),
        // The subcommands: one row each.
        {
            {QStringLiteral("quorvane"),
             QStringLiteral("start the app; if it runs, bring it forward")},
            {QStringLiteral("quorvane toggle"),
             QStringLiteral("start or stop dictation in the running app")},
            {QStringLiteral("quorvane start"),
             QStringLiteral("start dictation in the running app (\"Already recording.\" when it "
                            "records)")},
            {QStringLiteral("quorvane stop"),
             QStringLiteral("stop dictation and paste the text (\"Not recording.\" when idle)")},
            {QStringLiteral("quorvane cancel"),
             QStringLiteral("end dictation without pasting or keeping anything")},
            {QStringLiteral("quorvane paste-screenshot"),
             QStringLiteral("paste the newest screenshot into the focused window")},
            {QStringLiteral("quorvane preferences"),
             QStringLiteral("open the Preferences window of the running app")},
            {QStringLiteral("quorvane models"),
             QStringLiteral("the model catalog: id, status, disk size, name")},
            {QStringLiteral("quorvane select ID"), QStringLiteral("choose the model")},
            {QStringLiteral("quorvane microphones"),
             QStringLiteral("the sound server's inputs: name and description; * marks the "
                            "one dictation records from")},
            {QStringLiteral("quorvane microphone NAME|default"),
             QStringLiteral("record from this input, or from the sound server's default one")},
            {QStringLiteral("quorvane download ID [--force]"),
             QStringLiteral("download and verify a model (again with --force)")},
            {QStringLiteral("quorvane test-model [ID]"),
             QStringLiteral("the model self-test (default: the selected model)")},
            {QStringLiteral("quorvane transcribe FILE [--model ID]"),
             QStringLiteral("transcribe an audio file and print the text")},
            {QStringLiteral("quorvane setup-shortcuts"),
             QStringLiteral("add the desktop shortcuts (GNOME), or print them")},
            {QStringLiteral("quorvane --help"), QStringLiteral("print this text (also -h, help)")},
            {QStringLiteral("quorvane --version"), QStringLiteral("print the version")},
        },
        // The hotkeys.
        {
            {QStringLiteral("Super+Space, Ctrl+Shift+Space"),
             QStringLiteral("start or stop dictation, on X11 and on KDE Plasma (Plasma lists "
                            "them in System Settings > Shortcuts > Quorvane, where other keys "
                            "can be chosen)")},
            {QStringLiteral("Super+I"),
             QStringLiteral("paste the newest screenshot, on X11 and on KDE Plasma")},
            {QStringLiteral("Wayland outside Plasma"),
             QStringLiteral("no program may grab keys: bind quorvane toggle and quorvane "
                            "paste-screenshot to keys in the desktop. quorvane setup-shortcuts "
                            "binds Ctrl+Shift+Space and Super+I on GNOME, and prints the lines "
                            "for sway and Hyprland")},
        },
        {
            {QStringLiteral("--model ID"),
             QStringLiteral("with transcribe: the model to use instead of the selected one")},
        },
        {
            {QStringLiteral("0"), QStringLiteral("success")},
            {QStringLiteral("1"), QStringLiteral("failure; the reason is on standard error")},
            {QStringLiteral("2"), QStringLiteral("usage error")},
        },
        {
            {QStringLiteral("$XDG_CONFIG_HOME/Quorvane/Quorvane.conf"),
             QStringLiteral("the settings")},
            {QStringLiteral("$XDG_CONFIG_HOME/Quorvane/replacements.txt"),
             QStringLiteral("your own words: one \"heard => written\" pair a line, read "
                            "again when it changes")},
            {QStringLiteral("$XDG_DATA_HOME/Quorvane/Models"), QStringLiteral("downloaded models")},
            {QStringLiteral("$XDG_RUNTIME_DIR/quorvane"),
             QStringLiteral("private temporary files (recordings), the instance lock and "
                            "socket; mode 0700")},
            {QStringLiteral("$XDG_CONFIG_HOME/autostart/quorvane.desktop"),
             QStringLiteral("the login item, when Launch at Login is on")},
            {QStringLiteral("~/.local/opt/quorvane"),
             QStringLiteral("the program installed for this user by the first-run window")},
            {QStringLiteral("PREFIX/share/quorvane"),
             QStringLiteral("bundled runtimes (parakeet, voxmlx; whisper-cli in a build "
                            "without whisper.cpp), looked for first")},
        },
        {
            {QStringLiteral("QUORVANE_MODEL_HUB"),
             QStringLiteral("the model hub's base URL instead of https://huggingface.co")},
            {QStringLiteral("QUORVANE_RESOURCE_DIR"),
             QStringLiteral("the bundled resource folder instead of PREFIX/share/quorvane")},
            {QStringLiteral("QUORVANE_TRACE"),
             QStringLiteral("when set, timing milestones go to standard error")},
            {QStringLiteral("DISPLAY, WAYLAND_DISPLAY"),
             QStringLiteral("the desktop session the app runs in")},
            {QStringLiteral("XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR"),
             QStringLiteral("where the files above live")},
        },
    };
    return help;
}

namespace {

// Column where descriptions start; a term (two spaces plus the item's term) shorter than this is
// padded to it, and a longer one gets a line of its own.
constexpr int kTermColumn = 30;
// Widest line wrapped produces, indent included, except when a single word is longer by itself.
constexpr int kWidth = 79;

// `text` broken at spaces into lines of at most kWidth columns, each after `indent` spaces;
// the first line's indent is already written when `first` is false.
QString wrapped(const QString& text, int indent = 0, bool first = true) {
    QString out, line;
    const QString margin(indent, QLatin1Char(' '));
    // Greedy fill: the text is split on single spaces with empty pieces dropped, so runs of spaces
    // collapse. A word that would push the line past kWidth first flushes the current line, while
    // a word longer than the width is still placed, alone, on its own line.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > kWidth) {
            // Only the very first line written goes without the margin when first is false,
            // because the caller has already padded up to the column.
            out += (out.isEmpty() && !first ? QString() : margin) + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // Flushes the last line; empty text gives the margin and a bare newline, or just the newline
    // when first is false.
    return out + (out.isEmpty() && !first ? QString() : margin) + line + QLatin1Char('\n');
}

// Each section starts with a blank line and "Heading:". E.g. "  quorvane toggle" is 17 characters,
// under 30, so it is padded to 30 and its text follows on the same line. "  quorvane transcribe
// FILE [--model ID]" is 39, so the term stands alone and the text starts on the next line,
// indented 30.
void appendItems(QString& out, const QString& heading, const QList<HelpItem>& items) {
    out += QLatin1Char('\n') + heading + QStringLiteral(":\n");
    for (const HelpItem& item : items) {
        const QString term = QStringLiteral("  ") + item.term;
        if (term.size() < kTermColumn)
            out += term.leftJustified(kTermColumn) + wrapped(item.text, kTermColumn, false);
        else
            out += term + QLatin1Char('\n') + wrapped(item.text, kTermColumn);
    }
}

// Text for a roff line: backslashes and hyphens escaped, and a leading dot or quote kept
// from being read as a request.
QString roff(const QString& text) {
    QString out = text;
    // Backslashes are replaced first, so the backslashes added for hyphens below are not escaped
    // again.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    out.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // Only the start of the whole string is checked, since only a line's first character can begin
    // a request; \& is a zero-width character placed in front.
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

// Each item becomes a tagged paragraph: .TP, then the term in bold on the tag line, then its text
// as the body.
void appendManItems(QString& out, const QString& heading, const QList<HelpItem>& items) {
    out += QStringLiteral(".SH ") + heading + QLatin1Char('\n');
    for (const HelpItem& item : items)
        out += QStringLiteral(".TP\n.B ") + roff(item.term) + QLatin1Char('\n') + roff(item.text) +
               QLatin1Char('\n');
}

} // namespace

// Sections follow the manual page's order, each set off by a blank line; the description is
// wrapped flush left at kWidth.
QString helpForTerminal() {
    const HelpText& help = helpText();
    QString out = QStringLiteral("Quorvane: ") + help.summary + QStringLiteral("\n\n");
    out += wrapped(help.description);
    appendItems(out, QStringLiteral("Usage"), help.commands);
    appendItems(out, QStringLiteral("Hotkeys"), help.hotkeys);
    appendItems(out, QStringLiteral("Options"), help.options);
    appendItems(out, QStringLiteral("Exit status"), help.exitStatus);
    appendItems(out, QStringLiteral("Files"), help.files);
    appendItems(out, QStringLiteral("Environment"), help.environment);
    out += QStringLiteral("\nSee quorvane(1) for more.\n");
    return out;
}

QByteArray manualPage(const QString& version) {
    const HelpText& help = helpText();
    // The .TH line gives the name, section 1, an empty date field, "quorvane VERSION" as the
    // source and the manual's title; the version is escaped like any other text.
    QString out = QStringLiteral(".TH QUORVANE 1 \"\" \"quorvane %1\" \"User Commands\"\n")
                      .arg(roff(version));
    // No hyphenation: commands and names stay whole where a line breaks.
    out += QStringLiteral(".nh\n");
    out += QStringLiteral(".SH NAME\nquorvane \\- ") + roff(help.summary) + QLatin1Char('\n');
    // The synopsis lists each command term with filling off (.nf to .fi), so each stays on its own
    // line rather than being joined into a paragraph.
    out += QStringLiteral(".SH SYNOPSIS\n.nf\n");
    for (const HelpItem& item : help.commands)
        out += roff(item.term) + QLatin1Char('\n');
    out += QStringLiteral(".fi\n.SH DESCRIPTION\n") + roff(help.description) + QLatin1Char('\n');
    appendManItems(out, QStringLiteral("COMMANDS"), help.commands);
    appendManItems(out, QStringLiteral("HOTKEYS"), help.hotkeys);
    appendManItems(out, QStringLiteral("OPTIONS"), help.options);
    // A heading with a space is quoted so .SH takes it as one argument.
    appendManItems(out, QStringLiteral("\"EXIT STATUS\""), help.exitStatus);
    appendManItems(out, QStringLiteral("FILES"), help.files);
    appendManItems(out, QStringLiteral("ENVIRONMENT"), help.environment);
    return out.toUtf8();
}

} // namespace quorvane
