/*
 * Shapes recognizer text in one of two modes. Both split the text into WordSpans and look up
 * phrases in indexes bucketed by the hash of the folded first word. One index holds replacements_
 * from the user's list and a shared static index holds the spoken forms. Without spoken forms,
 * matched replacements are spliced into the text and everything else is copied unchanged. With
 * them, every word and mark passes through a Writer that decides spacing and capitals.
 * lineBreaksAsSpaces stands apart and flattens line breaks to single spaces.
 */
#include "text/TextShaper.h"

#include "text/WordSpans.h"

#include <algorithm>

namespace quorvane::text {

namespace {

// The marks a separator or sentence end may replace or collapse with at the end of the output;
// closing brackets and quotes are not among them.
bool isClosingPunctuation(QChar c) {
    return c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char(':') ||
           c == QLatin1Char('.') || c == QLatin1Char('?') || c == QLatin1Char('!');
}

// A . ? or ! anywhere in the trailing punctuation counts, so "done?)" still ends a sentence and
// the next word gets a capital.
bool endsSentence(QStringView trail) {
    for (QChar c : trail)
        if (c == QLatin1Char('.') || c == QLatin1Char('?') || c == QLatin1Char('!'))
            return true;
    return false;
}

// Covers CR, LF, vertical tab, form feed, NEL and the Unicode line and paragraph separators;
// "\r\n" is two breaks, which lineBreaksAsSpaces merges into one space.
bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == '\n' || u == '\r' || u == '\v' || u == '\f' || u == 0x85 || u == 0x2028 ||
           u == 0x2029;
}

// Raises the first letter of out from `from` on to its title case, unless a digit comes first.
void capitalizeFirstLetter(QString& out, qsizetype from) {
    // Walks past leading punctuation such as an opening quote to the first letter; stopping at a
    // digit keeps "2nd" lower case.
    for (qsizetype i = from; i < out.size(); ++i) {
        const QChar c = out[i];
        // A letter outside the Basic Multilingual Plane takes two UTF-16 units and is decoded to
        // one code point before it is tested.
        if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, out[i + 1]);
            if (!QChar::isLetter(code))
                return;
            const char32_t title = QChar::toTitleCase(code);
            if (QChar::requiresSurrogates(title)) {
                out[i] = QChar(QChar::highSurrogate(title));
                out[i + 1] = QChar(QChar::lowSurrogate(title));
            }
            return;
        }
        if (c.isLetter()) {
            out[i] = c.toTitleCase();
            return;
        }
        if (c.isDigit())
            return;
    }
}

// "i", "i'm", "i'll", "i've", "i'd" (straight or curly apostrophe).
bool isFirstPersonI(QStringView core) {
    // Only the lone word or an apostrophe right after the "i" qualifies, so "in" and "it" stay as
    // heard.
    return !core.isEmpty() && core[0] == QLatin1Char('i') &&
           (core.size() == 1 || core[1] == QLatin1Char('\'') || core[1] == QChar(0x2019));
}

// The written text, built a piece at a time: spaces go in only between pieces that want
// them, and a capital is due at the start and after each sentence end and line break.
class Writer {
public:
    explicit Writer(qsizetype expected) { out_.reserve(expected); }

    // lead and trail are the word's own punctuation. With asTyped, as for a replacement's written
    // form, neither the capital nor the "I" rule applies, so "kubectl" stays lower case even at a
    // sentence start.
    void word(QStringView lead, QStringView core, QStringView trail, bool asTyped) {
        space();
        const qsizetype start = out_.size();
        out_ += lead;
        const qsizetype coreAt = out_.size();
        out_ += core;
        out_ += trail;
        if (!asTyped) {
            if (capitalize_)
                capitalizeFirstLetter(out_, start);
            else if (isFirstPersonI(core))
                out_[coreAt] = QLatin1Char('I');
        }
        // Every word resets the flag, so a due capital applies only to the next word.
        capitalize_ = endsSentence(trail);
        glued_ = false;
    }

    void mark(const SpokenForm& form) {
        switch (form.kind) {
        case MarkKind::separator:
        case MarkKind::sentenceEnd:
            if (!out_.isEmpty() && isClosingPunctuation(out_.back())) {
                // E.g. "hello, comma there" gives "Hello, there", because the comma is already
                // there; "hello, period" chops the comma and gives "Hello.".
                if (out_.back() == form.written[0])
                    return;   // said twice, or said where the recognizer put one already
                out_.chop(1); // the mark said last wins
            }
            out_ += form.written;
            capitalize_ = form.kind == MarkKind::sentenceEnd;
            glued_ = false;
            return;
        case MarkKind::opening:
            // A space goes before an opening mark, and glued_ keeps the next word right after it.
            space();
            out_ += form.written;
            glued_ = true;
            return;
        case MarkKind::closing:
            // No space before a closing mark; glued_ false gives the next word its space.
            out_ += form.written;
            glued_ = false;
            return;
        case MarkKind::dash:
            // One space now; the next word's space() adds the other.
            space();
            out_ += form.written;
            capitalize_ = false;
            glued_ = false;
            return;
        case MarkKind::hyphen:
            // glued_ keeps the next word's space out, so "well hyphen known" writes "Well-known".
            out_ += form.written;
            capitalize_ = false;
            glued_ = true;
            return;
        case MarkKind::lineBreak:
            // No space around the break, and a capital is due after it.
            out_ += form.written;
            capitalize_ = true;
            glued_ = true;
            return;
        }
    }

    // Moves the text out and leaves the writer empty, so it is meant to be called once at the end.
    QString take() { return std::move(out_); }

private:
    void space() {
        if (!glued_)
            out_ += QLatin1Char(' ');
    }

    QString out_;
    bool capitalize_ = true;
    // capitalize_ starts true, so the first word of any shaped text gets a capital.
    bool glued_ = true; // nothing yet, or after an opening mark, a hyphen or a line break
};

} // namespace

TextShaper::TextShaper(const ReplacementList& words) {
    // Only usable pairs enter the index; the heard side is split the same way as the recognizer's
    // text, so punctuation in the file does not stop a match.
    for (const ReplacementList::Pair& pair : words.usablePairs())
        add(replacements_, {phraseWords(pair.heard), pair.written, nullptr});
}

// Phrases without words are skipped. The bucket is re-sorted after each append, longest first;
// stable_sort keeps earlier phrases ahead among equal lengths.
void TextShaper::add(Index& index, Phrase phrase) {
    if (phrase.words.isEmpty())
        return;
    // Different first words may hash to one bucket; match() compares every word, so sharing a
    // bucket only costs time.
    QList<Phrase>& bucket = index[foldedHash(phrase.words.first())];
    bucket.append(std::move(phrase));
    std::stable_sort(bucket.begin(), bucket.end(), [](const Phrase& a, const Phrase& b) {
        return a.words.size() > b.words.size();
    });
}

const TextShaper::Index& TextShaper::spokenIndex() {
    // Built on first use; each phrase points into the static list of spokenForms(), which lives as
    // long as this index.
    static const Index index = [] {
        Index built;
        for (const SpokenForm& form : spokenForms())
            add(built, {phraseWords(form.spoken), {}, &form});
        return built;
    }();
    return index;
}

const TextShaper::Phrase* TextShaper::match(const Index& index, QStringView text,
                                            const QList<WordSpan>& spans, qsizetype at) {
    const WordSpan& first = spans[at];
    if (!first.hasCore())
        return nullptr;
    const auto core = [&](qsizetype i) {
        return text.sliced(spans[i].coreStart, spans[i].coreEnd - spans[i].coreStart);
    };
    const auto bucket = index.constFind(foldedHash(core(at)));
    if (bucket == index.cend())
        return nullptr;
    // Buckets are longest first, so the first phrase that matches is the longest one.
    for (const Phrase& phrase : *bucket) {
        const qsizetype n = phrase.words.size();
        // A phrase longer than the words left cannot match.
        if (at + n > spans.size())
            continue;
        bool matches = true;
        for (qsizetype k = 0; k < n && matches; ++k) {
            const WordSpan& s = spans[at + k];
            // Punctuation may stand before the phrase and after it, not inside it.
            matches = sameWord(core(at + k), phrase.words[k]) && (k == 0 || !s.hasLead()) &&
                      (k == n - 1 || !s.hasTrail());
        }
        if (matches)
            return &phrase;
    }
    return nullptr;
}

QString TextShaper::shape(QStringView heard, bool spokenForms) const {
    const QList<WordSpan> spans = wordSpans(heard);
    if (spans.isEmpty())
        return heard.toString(); // no words: nothing to shape
    const auto piece = [&](qsizetype from, qsizetype to) { return heard.sliced(from, to - from); };
    if (!spokenForms) {
        // Only the user's words: everything else stays exactly as the recognizer wrote it.
        if (replacements_.isEmpty())
            return heard.toString();
        QString out;
        out.reserve(heard.size() + 16);
        qsizetype copied = 0;
        // On a match, the untouched text up to the first word's core is copied, the replacement is
        // written, and copying resumes after the last word's core, so outer punctuation and all
        // spacing survive. E.g. with "kube ctl => kubectl", "run kube ctl, now" becomes "run
        // kubectl, now".
        for (qsizetype i = 0; i < spans.size();) {
            const Phrase* found = match(replacements_, heard, spans, i);
            if (!found) {
                ++i;
                continue;
            }
            const WordSpan& first = spans[i];
            const WordSpan& last = spans[i + found->words.size() - 1];
            out += piece(copied, first.coreStart);
            out += found->written;
            copied = last.coreEnd;
            i += found->words.size();
        }
        out += piece(copied, heard.size());
        return out;
    }

    // The extra 16 leaves room for the marks and spaces the writer adds.
    Writer writer(heard.size() + 16);
    const auto core = [&](const WordSpan& s) { return piece(s.coreStart, s.coreEnd); };
    for (qsizetype i = 0; i < spans.size();) {
        const WordSpan& s = spans[i];
        // Replacements are tried before "literal" and the spoken forms, so a user's phrase
        // overrides both.
        if (const Phrase* found =
                replacements_.isEmpty() ? nullptr : match(replacements_, heard, spans, i)) {
            const WordSpan& last = spans[i + found->words.size() - 1];
            // The replacement keeps the lead of its first word and the trail of its last, and is
            // written as typed.
            writer.word(piece(s.start, s.coreStart), found->written, piece(last.coreEnd, last.end),
                        true);
            i += found->words.size();
            continue;
        }
        // "literal" must have no trailing punctuation and the next word no leading punctuation, so
        // "literal, comma" is no escape. E.g. "literal comma" drops "literal" and writes the word
        // "comma" with the usual spacing and capital; when no spoken form follows, "literal" is
        // written as an ordinary word.
        if (!s.hasTrail() && sameWord(core(s), literalWord) && i + 1 < spans.size() &&
            !spans[i + 1].hasLead()) {
            if (const Phrase* form = match(spokenIndex(), heard, spans, i + 1)) {
                // The form's own words, as heard.
                for (qsizetype k = 1; k <= form->words.size(); ++k) {
                    const WordSpan& w = spans[i + k];
                    writer.word(piece(w.start, w.coreStart), core(w), piece(w.coreEnd, w.end),
                                false);
                }
                i += 1 + form->words.size();
                continue;
            }
        }
        if (const Phrase* form = match(spokenIndex(), heard, spans, i)) {
            // Punctuation the recognizer put around the spoken form gives way to it.
            writer.mark(*form->form);
            i += form->words.size();
            continue;
        }
        // An ordinary word keeps its own lead and trail; capitals and the "I" rule apply.
        writer.word(piece(s.start, s.coreStart), core(s), piece(s.coreEnd, s.end), false);
        ++i;
    }
    return writer.take();
}

QString TextShaper::lineBreaksAsSpaces(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (!isLineBreak(text[i])) {
            out += text[i++];
            continue;
        }
        // Spaces and tabs before a break are removed from the output, and breaks, spaces and tabs
        // after it are skipped, so "a \r\n\n  b" becomes "a b". A break at either end still leaves
        // one space.
        while (!out.isEmpty() &&
               (out.back() == QLatin1Char(' ') || out.back() == QLatin1Char('\t')))
            out.chop(1);
        while (i < text.size() && (isLineBreak(text[i]) || text[i] == QLatin1Char(' ') ||
                                   text[i] == QLatin1Char('\t')))
            ++i;
        out += QLatin1Char(' ');
    }
    return out;
}

} // namespace quorvane::text
