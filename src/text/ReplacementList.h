#pragma once

#include <QList>
#include <QString>

namespace quorvane::text {

// The user's own words: what the recognizer hears and what to write instead, as kept in a
// plain text file a person can edit. One pair a line, "heard => written"; blank lines and
// lines starting with "#" are notes. A line that cannot be read is reported and kept as it
// is: saving an edited list never drops a line it did not understand.
class ReplacementList {
public:
    // Between the heard words and the written form.
    static inline const QString separator = QStringLiteral("=>");
    // What the initial prompt of a whisper model holds at most, in characters: the decoder
    // keeps 224 tokens of prompt, and names can take a token for every two characters.
    static constexpr int initialPromptLimit = 400;

    // A line with the separator. It replaces text only when `problem` is empty.
    struct Pair {
        int line = 0; // 1-based, in the file
        QString heard;
        QString written;
        QString problem;
    };
    // A line that is neither a note nor a pair; it is kept as it is.
    struct Unreadable {
        int line = 0;
        QString text;
        QString problem;
    };

    ReplacementList() = default;
    // Reads the file's text (any line ending).
    static ReplacementList parse(const QString& fileText);

    // Every pair line, usable or not, in file order.
    const QList<Pair>& pairs() const { return pairs_; }
    // The pairs that replace text, in file order.
    QList<Pair> usablePairs() const;
    // The lines that are not pairs and not notes.
    const QList<Unreadable>& unreadable() const { return unreadable_; }
    // One sentence per line that is not used ("Line 3: ..."), in file order.
    QStringList problems() const;
    bool isEmpty() const { return pairs_.isEmpty(); }

    // The same file with its pair lines replaced by `pairs` (heard, written) in order: the
    // n-th pair takes the place of the n-th pair line, further pairs go at the end, pair
    // lines beyond them go. Notes and unreadable lines stay where they were; a pair that
    // did not change keeps its line as typed; a pair with both sides empty is left out.
    ReplacementList withPairs(const QList<std::pair<QString, QString>>& pairs) const;
    // The file's text, each line ending in "\n". A list with no lines yet starts with a note
    // on the format.
    QString fileText() const;

    // The written forms, for a whisper model's initial prompt: in list order, each once,
    // joined by ", ", whole forms only, at most `limit` characters.
    QString initialPrompt(int limit = initialPromptLimit) const;

private:
    // The file's lines; a pair line is rewritten from its pair when it changed.
    struct Line {
        QString text;
        int pair = -1; // index into pairs_, or -1
    };
    static Pair readPair(int line, const QString& text, qsizetype at);
    void checkDuplicates();

    QList<Line> lines_;
    QList<Pair> pairs_;
    QList<Unreadable> unreadable_;
};

} // namespace quorvane::text
