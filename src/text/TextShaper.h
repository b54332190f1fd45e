#pragma once

#include "text/ReplacementList.h"
#include "text/SpokenForms.h"
#include "text/WordSpans.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

namespace quorvane::text {

// Turns what a recognizer heard into written text. The user's replacements apply always;
// with spoken forms on, the spoken punctuation and layout of spokenForms() are written as
// marks, words are spaced around them, and sentences, "I" and its contractions start with
// a capital. Without spoken forms the text keeps its own spacing and marks. Text without
// words stays as it is. Made once per
// replacement list; shaping is a pure function of the text.
class TextShaper {
public:
    explicit TextShaper(const ReplacementList& words = {});

    QString shape(QStringView heard, bool spokenForms) const;

    // The same text with every line break (and the spaces around it) as one space: what a
    // paste into a terminal carries, where a line break would run the command.
    static QString lineBreaksAsSpaces(QStringView text);

private:
    struct Phrase {
        QList<QString> words;
        QString written;                  // a replacement's written form
        const SpokenForm* form = nullptr; // or a spoken form
    };
    using Index = QHash<std::size_t, QList<Phrase>>; // by the first word, longest first

    static void add(Index& index, Phrase phrase);
    // The longest phrase of `index` that starts at word `at`; null when none.
    static const Phrase* match(const Index& index, QStringView text, const QList<WordSpan>& spans,
                               qsizetype at);
    static const Index& spokenIndex();

    Index replacements_;
};

} // namespace quorvane::text
