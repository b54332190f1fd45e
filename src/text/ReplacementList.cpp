/*
 * Reads and rewrites the user's replacement file line by line. parse() splits the text on any line
 * ending and records every line in lines_. It turns each line that is not a note into a Pair when
 * it has the separator, and into an Unreadable entry when it does not; readPair() checks each side
 * of a pair. checkDuplicates() then marks later pairs whose heard words match an earlier usable
 * one. withPairs() builds new file text from the kept lines and the wanted pairs and parses it
 * again, so the list it returns gets the same checks as one read from disk.
 */
#include "text/ReplacementList.h"

#include "text/WordSpans.h"

#include <QHash>
#include <QRegularExpression>

namespace quorvane::text {

namespace {

// Used only when the list has no lines: fileText() returns it as is, and withPairs() puts its
// lines first when pairs are added to an empty file.
const QString kHeader = QStringLiteral(
    "# Quorvane: your own words. One replacement a line: what the recognizer hears => what\n"
    "# to write. Whole words, any case; the written form is kept as typed. Lines starting\n"
    "# with # are notes.\n");

// Blank lines count as notes too, so they never become pairs or problems and are copied through
// unchanged.
bool isNote(const QString& trimmed) {
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'));
}

// The heard words as the matching sees them: cores, single spaces, lower case.
QString matchKey(const QString& heard) {
    // Leading and trailing punctuation of each word is dropped, so "Kube, CTL" and "kube ctl" both
    // give the key "kube ctl".
    return phraseWords(heard).join(QLatin1Char(' ')).toCaseFolded();
}

} // namespace

ReplacementList::Pair ReplacementList::readPair(int line, const QString& text, qsizetype at) {
    Pair pair{line, text.left(at).trimmed(), text.mid(at + separator.size()).trimmed(), {}};
    if (pair.heard.isEmpty())
        pair.problem = QStringLiteral("nothing to listen for before \"=>\"");
    else if (phraseWords(pair.heard).isEmpty())
        pair.problem = QStringLiteral("\"%1\" has no words to listen for").arg(pair.heard);
    else if (pair.written.isEmpty())
        pair.problem = QStringLiteral("nothing to write after \"=>\"");
    return pair;
}

ReplacementList ReplacementList::parse(const QString& fileText) {
    ReplacementList list;
    // The pattern is static, so it is compiled once; "\r\n" is tried first so a Windows line end
    // splits once instead of leaving an empty line between.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = fileText.split(lineEnd);
    // When the text ends with a line end, split() leaves an empty last entry; kept, it would add
    // one blank line on every save and read. Empty text gives one empty entry, which is removed,
    // so the list has no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the file's last line end
    for (int i = 0; i < lines.size(); ++i) {
        const QString& text = lines[i];
        const QString trimmed = text.trimmed();
        // Every line, note or not, goes into lines_ so fileText() and withPairs() can give it back
        // unchanged; pair stays -1 except on a separator line.
        Line line{text, -1};
        if (!isNote(trimmed)) {
            // indexOf finds the first "=>", so the written side may itself contain "=>" but the
            // heard side may not.
            const qsizetype at = text.indexOf(separator);
            if (at < 0) {
                list.unreadable_.append(
                    {i + 1, text,
                     QStringLiteral("no \"=>\" between what is heard and what to write")});
            } else {
                // The index is taken before the append, so it points at the pair added next.
                line.pair = int(list.pairs_.size());
                list.pairs_.append(readPair(i + 1, text, at));
            }
        }
        list.lines_.append(line);
    }
    // Runs after all lines are read, in file order, so the earlier of two duplicates stays usable
    // and the later one carries the problem.
    list.checkDuplicates();
    return list;
}

void ReplacementList::checkDuplicates() {
    QHash<QString, int> seen; // match key -> line
    for (Pair& pair : pairs_) {
        // A pair that already has a problem neither gets a duplicate message nor claims its key,
        // so a broken line does not block a later good one.
        if (!pair.problem.isEmpty())
            continue;
        const QString key = matchKey(pair.heard);
        const auto first = seen.constFind(key);
        if (first != seen.cend())
            pair.problem =
                QStringLiteral("\"%1\" is already on line %2").arg(pair.heard).arg(*first);
        else
            seen.insert(key, pair.line);
    }
}

QList<ReplacementList::Pair> ReplacementList::usablePairs() const {
    QList<Pair> usable;
    for (const Pair& pair : pairs_)
        if (pair.problem.isEmpty())
            usable.append(pair);
    return usable;
}

QStringList ReplacementList::problems() const {
    QList<std::pair<int, QString>> found;
    for (const Pair& pair : pairs_)
        if (!pair.problem.isEmpty())
            found.append({pair.line, pair.problem});
    for (const Unreadable& u : unreadable_)
        found.append({u.line, u.problem});
    // Sorting the (line, problem) pairs merges both lists into file order; a line is either a pair
    // or unreadable, never both.
    std::sort(found.begin(), found.end());
    QStringList sentences;
    for (const auto& [line, problem] : found)
        sentences << QStringLiteral("Line %1: %2").arg(line).arg(problem);
    return sentences;
}

ReplacementList ReplacementList::withPairs(const QList<std::pair<QString, QString>>& wanted) const {
    QList<std::pair<QString, QString>> pairs;
    // Only rows blank on both sides are dropped; a row with one side filled is kept and gets its
    // problem from the reparse.
    for (const auto& [heard, written] : wanted)
        if (!heard.trimmed().isEmpty() || !written.trimmed().isEmpty())
            pairs.append({heard.trimmed(), written.trimmed()});
    const auto lineFor = [](const std::pair<QString, QString>& p) {
        return p.first + QStringLiteral(" => ") + p.second;
    };
    QStringList out;
    if (lines_.isEmpty() && !pairs.isEmpty())
        out = kHeader.trimmed().split(QLatin1Char('\n'));
    qsizetype next = 0;
    for (const Line& line : lines_) {
        if (line.pair < 0) {
            out << line.text;
            continue;
        }
        // Once the wanted pairs run out, the remaining pair lines are dropped.
        if (next >= pairs.size())
            continue; // a pair line the list no longer has
        const Pair& old = pairs_[line.pair];
        const auto& now = pairs[next++];
        // An unchanged pair keeps its original text, spacing included; a changed one is written
        // fresh as "heard => written".
        out << (old.heard == now.first && old.written == now.second ? line.text : lineFor(now));
    }
    for (; next < pairs.size(); ++next)
        out << lineFor(pairs[next]);
    // Reparsing gives fresh line numbers, indexes and problems; with no lines at all the text is
    // empty and parses to an empty list.
    return parse(out.isEmpty() ? QString() : out.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

QString ReplacementList::fileText() const {
    if (lines_.isEmpty())
        return kHeader;
    QString text;
    for (const Line& line : lines_)
        text += line.text + QLatin1Char('\n');
    return text;
}

QString ReplacementList::initialPrompt(int limit) const {
    QString prompt;
    QStringList used;
    for (const Pair& pair : pairs_) {
        if (!pair.problem.isEmpty() || used.contains(pair.written))
            continue;
        const QString separatorText = prompt.isEmpty() ? QString() : QStringLiteral(", ");
        // The check counts the ", " that would go before the form. E.g. limit 12 with "kubectl"
        // (7) already in: "Quorvane" needs 7+2+8=17 and is skipped, a later "k8s" needs 12 and is
        // kept, giving "kubectl, k8s".
        if (prompt.size() + separatorText.size() + pair.written.size() > limit)
            continue; // a shorter form further down may still fit
        prompt += separatorText + pair.written;
        used << pair.written;
    }
    return prompt;
}

} // namespace quorvane::text
