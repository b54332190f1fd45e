#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <cstddef>

namespace quorvane::text {

// One run of characters between spaces, as offsets into its text: the whole run, and its
// core without the punctuation around it ("(Hello," has the core "Hello").
struct WordSpan {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype coreStart = 0;
    qsizetype coreEnd = 0;

    bool hasLead() const { return coreStart > start; }
    bool hasTrail() const { return coreEnd < end; }
    bool hasCore() const { return coreEnd > coreStart; }
};

// The runs of `text` between white space (line breaks count as space), in order.
QList<WordSpan> wordSpans(QStringView text);
// The same for one run of characters.
WordSpan wordSpan(QStringView text, qsizetype start, qsizetype end);

// A hash of `word` that ignores case: words equal by QStringView::compare with
// Qt::CaseInsensitive hash alike.
std::size_t foldedHash(QStringView word);
// True when the two words are equal, case ignored.
inline bool sameWord(QStringView a, QStringView b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The cores of the words of a phrase as typed ("New  York," gives "New", "York"); words
// with no core (only punctuation) are left out.
QList<QString> phraseWords(QStringView phrase);

} // namespace quorvane::text
