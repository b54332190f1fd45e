/*
 * Checks that the --help text and the roff manual page carry the same content and that the page is
 * well formed. formatted turns a page into the plain text man would show by running groff on a
 * temporary copy, and section picks the indented lines under one heading out of such text. The
 * first test compares the page's SYNOPSIS with the help's Usage list and looks for every item of
 * helpText() in both; the others check coverage of each command and variable, the version text,
 * and roff escaping.
 */
#include "commands/CommandLine.h"
#include "commands/HelpText.h"
#include "platform/ProgramVersion.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// The manual page as man(1) shows it, plain text; with groff's warnings in `warnings`.
QString formatted(const QByteArray& page, QString* warnings) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorvane.1"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(page) == page.size());
    f.close();
    QProcess groff;
    // -ww turns on all warnings, -P-cbou has the output driver emit plain characters with no
    // escape sequences, overstriking or underlining, and -rLL=200n sets a 200-en line length so
    // synopsis lines do not wrap and section sees each one whole.
    groff.start(QStringLiteral("groff"),
                {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-Tutf8"),
                 QStringLiteral("-P-cbou"), QStringLiteral("-rLL=200n"), path});
    EXPECT_TRUE(groff.waitForFinished(20000)) << "groff is missing";
    *warnings = QString::fromUtf8(groff.readAllStandardError());
    return QString::fromUtf8(groff.readAllStandardOutput());
}

// The lines of `text` between the heading and the next blank line or heading.
QStringList section(const QString& text, const QString& heading) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList out;
    // indexOf compares whole lines, so the heading must stand alone on its line; when it is
    // missing start is -1, the start >= 0 test ends the loop at once and the result is empty.
    const qsizetype start = lines.indexOf(heading);
    for (qsizetype i = start + 1; start >= 0 && i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        // A blank line or an unindented one, such as the next heading, ends the section; kept
        // lines are trimmed only at their ends, so '  quorvane toggle  ...' becomes 'quorvane
        // toggle  ...' with its inner double space intact.
        if (line.isEmpty() || !lines.at(i).startsWith(QLatin1Char(' ')))
            break;
        out << line;
    }
    return out;
}

// --help and the manual page come from the same text: the page's synopsis is the help's
// list of commands, and every term and sentence of the help is on the page.
TEST(HelpText, TheManualPageSaysWhatTheHelpSays) {
    QString warnings;
    const QString page = formatted(manualPage(QStringLiteral("1.2.3")), &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
    const QString help = CommandLine::usage();

    // Each usage line is a command, two or more spaces, then its description; section with a
    // two-space separator and index 0 keeps the text before the first double space, which is what
    // the page's SYNOPSIS lists.
    QStringList helpCommands;
    for (const QString& line : section(help, QStringLiteral("Usage:")))
        if (line.startsWith(QLatin1String("quorvane")))
            helpCommands << line.section(QStringLiteral("  "), 0, 0);
    EXPECT_EQ(section(page, QStringLiteral("SYNOPSIS")), helpCommands);
    EXPECT_GE(helpCommands.size(), 8);

    // The page and the help differ in line breaks and in the dash characters groff prints:
    // simplified() folds each whitespace run to one space and the expression maps the Unicode
    // hyphen and minus sign to '-', so a sentence wrapped or typeset differently still matches.
    const auto words = [](const QString& text) {
        return text.simplified().replace(QRegularExpression(QStringLiteral("[‐−]")),
                                         QStringLiteral("-"));
    };
    const HelpText& text = helpText();
    EXPECT_TRUE(words(page).contains(words(text.description)));
    EXPECT_TRUE(words(help).contains(words(text.description)));
    for (const auto* list : {&text.commands, &text.hotkeys, &text.options, &text.exitStatus,
                             &text.files, &text.environment}) {
        for (const HelpItem& item : *list) {
            EXPECT_TRUE(words(page).contains(words(item.term))) << item.term.toStdString();
            EXPECT_TRUE(words(page).contains(words(item.text))) << item.text.toStdString();
            // Terms are looked for in the help verbatim, as the help prints them as typed; only on
            // the page do they go through words().
            EXPECT_TRUE(help.contains(item.term)) << item.term.toStdString();
            EXPECT_TRUE(words(help).contains(words(item.text))) << item.text.toStdString();
        }
    }
    // Newlines on both sides require each heading to be a line of its own, so the word inside a
    // sentence does not count.
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "HOTKEYS", "OPTIONS",
                                "EXIT STATUS", "FILES", "ENVIRONMENT"})
        EXPECT_TRUE(page.contains(QLatin1Char('\n') + QLatin1String(heading) + QLatin1Char('\n')))
            << heading;
    EXPECT_TRUE(page.contains(QLatin1String("quorvane 1.2.3")));
}

// Every subcommand the program dispatches, the options and the environment it reads are in
// the help.
TEST(HelpText, CoversEverySubcommandOptionAndVariable) {
    const QString help = CommandLine::usage();
    for (const char* term : {"quorvane toggle",
                             "quorvane start",
                             "quorvane stop",
                             "quorvane cancel",
                             "quorvane microphones",
                             "quorvane microphone NAME|default",
                             "quorvane paste-screenshot",
                             "quorvane preferences",
                             "quorvane models",
                             "quorvane select ID",
                             "quorvane download ID [--force]",
                             "quorvane test-model [ID]",
                             "quorvane transcribe FILE [--model ID]",
                             "quorvane --help",
                             "quorvane --version",
                             "QUORVANE_MODEL_HUB",
                             "QUORVANE_RESOURCE_DIR",
                             "QUORVANE_TRACE",
                             "XDG_RUNTIME_DIR",
                             "Exit status:",
                             "Files:",
                             "Environment:"})
        EXPECT_TRUE(help.contains(QLatin1String(term))) << term;
    // The hotkeys, and what to bind where the program may grab none.
    for (const char* term : {"Hotkeys:", "Super+Space, Ctrl+Shift+Space", "Super+I",
                             "Wayland outside Plasma", "bind quorvane toggle"})
        EXPECT_TRUE(help.simplified().contains(QLatin1String(term))) << term;
    for (const QString& line : help.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 79) << line.toStdString();
}

// `--version` prints the version the main window's badge shows.
TEST(HelpText, VersionIsTheProgramsVersion) {
    EXPECT_EQ(CommandLine::versionText(), "quorvane " + programVersion() + "\n");
    EXPECT_TRUE(programVersion().contains(QRegularExpression("^[0-9]+\\.[0-9]+\\.[0-9]+$")))
        << programVersion().toStdString();
}

// Roff's request characters in the text stay text.
TEST(HelpText, TheManualPageEscapesRoff) {
    const QByteArray page = manualPage(QStringLiteral("0.1.0"));
    EXPECT_TRUE(page.contains("quorvane \\-\\-help")) << "hyphens are minus signs";
    // Any line starting with '.' or a quote is a roff control line; each must be one of these
    // requests, so help text that begins a line with a dot or quote has to be escaped for this to
    // pass.
    const QRegularExpression request(QStringLiteral("^\\.(TH|SH|TP|B|nf|fi|nh)( |$)"));
    for (const QByteArray& line : page.split('\n')) {
        if (line.startsWith('.') || line.startsWith('\'')) {
            EXPECT_TRUE(request.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
        }
    }
}

} // namespace
