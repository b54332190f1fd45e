#pragma once

#include <QList>
#include <QString>

namespace quorvane::text {

// How a written mark joins the words around it.
enum class MarkKind {
    separator,   // , ; :   no space before, one after
    sentenceEnd, // . ? !   no space before, one after, the next word starts with a capital
    opening,     // ( "     a space before, none after
    closing,     // ) "     no space before, one after
    dash,        // –       a space on each side
    hyphen,      // -       joins the words on each side
    lineBreak,   // a line break or an empty line; the next word starts with a capital
};

// One spoken form: the words a user says (lower case, single spaces) and what they write.
struct SpokenForm {
    QString spoken;
    QString written;
    MarkKind kind;
    // How the README describes what it writes.
    QString description;
};

// Every spoken form, in the order the README lists them.
const QList<SpokenForm>& spokenForms();

// Said before a spoken form, it writes the form's words instead of the mark:
// "literal comma" writes "comma".
inline const QString literalWord = QStringLiteral("literal");

} // namespace quorvane::text
