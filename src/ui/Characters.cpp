/*
 * Both functions walk grapheme boundaries with QTextBoundaryFinder, and each boundary found after
 * the start ends one character. So "e" plus a combining accent plus "x" has boundaries at 2 and 3
 * and counts 2.
 */
#include "ui/Characters.h"

#include <QTextBoundaryFinder>

namespace quorvane::ui {

int characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString characterPrefix(const QString& text, int n) {
    if (n <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < n) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
        ++count;
    }
    return text.left(end);
}

} // namespace quorvane::ui
