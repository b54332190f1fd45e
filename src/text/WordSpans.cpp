/*
 * Splits text into words separated by whitespace and finds each word's core between its leading
 * and trailing punctuation. foldedHash and phraseWords build on these spans to give the
 * case-insensitive word keys used for matching phrases.
 */
#include "text/WordSpans.h"

namespace quorvane::text {

WordSpan wordSpan(QStringView text, qsizetype start, qsizetype end) {
    WordSpan span{start, end, start, end};
    // A word made only of punctuation, such as "--", ends with coreStart equal to coreEnd, which
    // means it has no core; "(hi)." gives the core "hi".
    while (span.coreStart < span.coreEnd && text[span.coreStart].isPunct())
        ++span.coreStart;
    while (span.coreEnd > span.coreStart && text[span.coreEnd - 1].isPunct())
        --span.coreEnd;
    return span;
}

QList<WordSpan> wordSpans(QStringView text) {
    QList<WordSpan> spans;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i == n)
            break;
        const qsizetype start = i;
        while (i < n && !text[i].isSpace())
            ++i;
        spans.append(wordSpan(text, start, i));
    }
    return spans;
}

std::size_t foldedHash(QStringView word) {
    // FNV-1a over the case-folded UTF-16 units.
    std::size_t h = 1469598103934665603ull;
    for (QChar c : word) {
        const char16_t u = c.unicode();
        // ASCII letters fold inline without a table lookup; other units fold one UTF-16 unit at a
        // time.
        const char16_t folded =
            u < 0x80 ? (u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u) : QChar::toCaseFolded(u);
        h = (h ^ folded) * 1099511628211ull;
    }
    return h;
}

QList<QString> phraseWords(QStringView phrase) {
    QList<QString> words;
    // Words of punctuation only are left out, so "? ok" gives the single word "ok".
    for (const WordSpan& s : wordSpans(phrase))
        if (s.hasCore())
            words.append(phrase.sliced(s.coreStart, s.coreEnd - s.coreStart).toString());
    return words;
}

} // namespace quorvane::text
