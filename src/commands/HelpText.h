#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace quorvane {

// One term of the help: a command line, an option, a status, a file or a variable, with
// what it means.
struct HelpItem {
    QString term;
    QString text;
};

// The program's help, written once: `quorvane --help` and the manual page are both made
// from it. A new subcommand is one more row in `commands` (HelpText.cpp).
struct HelpText {
    QString summary;     // one line: what the program is
    QString description; // a paragraph
    QList<HelpItem> commands;
    QList<HelpItem> hotkeys; // the keys, and who binds them on each session
    QList<HelpItem> options;
    QList<HelpItem> exitStatus;
    QList<HelpItem> files;
    QList<HelpItem> environment;
};

const HelpText& helpText();

// `quorvane --help`: plain text, terms in a column.
QString helpForTerminal();
// The manual page quorvane(1) in roff for man(7), from the same text. `version` goes into the
// page's footer.
QByteArray manualPage(const QString& version);

} // namespace quorvane
