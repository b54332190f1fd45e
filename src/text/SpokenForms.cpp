/*
 * Holds the fixed table of spoken punctuation and layout. Each entry ties the words a user says to
 * the mark that is written, its MarkKind and a description. The table is a function-local static
 * that is built once and returned by reference. It is never changed afterwards, so TextShaper's
 * spoken index can keep pointers into it for the rest of the program.
 */
#include "text/SpokenForms.h"

namespace quorvane::text {

const QList<SpokenForm>& spokenForms() {
    // Several spoken phrases give one mark (period and full stop, the three closing quotes, paren
    // and parenthesis). TextShaper sorts the phrases that share a first word longest first, so the
    // order here only matters among phrases of equal length with the same first word. Both quote
    // entries write the same straight double quote, and only their kinds set the spacing around
    // it.
    static const QList<SpokenForm> forms{
        {QStringLiteral("comma"), QStringLiteral(","), MarkKind::separator, QStringLiteral(",")},
        {QStringLiteral("period"), QStringLiteral("."), MarkKind::sentenceEnd, QStringLiteral(".")},
        {QStringLiteral("full stop"), QStringLiteral("."), MarkKind::sentenceEnd,
         QStringLiteral(".")},
        {QStringLiteral("question mark"), QStringLiteral("?"), MarkKind::sentenceEnd,
         QStringLiteral("?")},
        {QStringLiteral("exclamation mark"), QStringLiteral("!"), MarkKind::sentenceEnd,
         QStringLiteral("!")},
        {QStringLiteral("exclamation point"), QStringLiteral("!"), MarkKind::sentenceEnd,
         QStringLiteral("!")},
        {QStringLiteral("colon"), QStringLiteral(":"), MarkKind::separator, QStringLiteral(":")},
        {QStringLiteral("semicolon"), QStringLiteral(";"), MarkKind::separator,
         QStringLiteral(";")},
        {QStringLiteral("semi colon"), QStringLiteral(";"), MarkKind::separator,
         QStringLiteral(";")},
        {QStringLiteral("new line"), QStringLiteral("\n"), MarkKind::lineBreak,
         QStringLiteral("a line break")},
        {QStringLiteral("new paragraph"), QStringLiteral("\n\n"), MarkKind::lineBreak,
         QStringLiteral("an empty line (two line breaks)")},
        {QStringLiteral("open quote"), QStringLiteral("\""), MarkKind::opening,
         QStringLiteral("\" before the next word")},
        {QStringLiteral("close quote"), QStringLiteral("\""), MarkKind::closing,
         QStringLiteral("\" after the last word")},
        {QStringLiteral("end quote"), QStringLiteral("\""), MarkKind::closing,
         QStringLiteral("\" after the last word")},
        {QStringLiteral("unquote"), QStringLiteral("\""), MarkKind::closing,
         QStringLiteral("\" after the last word")},
        {QStringLiteral("open parenthesis"), QStringLiteral("("), MarkKind::opening,
         QStringLiteral("( before the next word")},
        {QStringLiteral("open paren"), QStringLiteral("("), MarkKind::opening,
         QStringLiteral("( before the next word")},
        {QStringLiteral("close parenthesis"), QStringLiteral(")"), MarkKind::closing,
         QStringLiteral(") after the last word")},
        {QStringLiteral("close paren"), QStringLiteral(")"), MarkKind::closing,
         QStringLiteral(") after the last word")},
        {QStringLiteral("dash"), QStringLiteral("\u2013"), MarkKind::dash,
         QStringLiteral("\u2013 with a space on each side")},
        {QStringLiteral("hyphen"), QStringLiteral("-"), MarkKind::hyphen,
         QStringLiteral("- joining the words on each side")},
    };
    // The static is initialized once even when the first calls come at the same time, and the
    // returned reference stays valid until the program ends.
    return forms;
}

} // namespace quorvane::text
