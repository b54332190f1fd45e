// Any words file, and any recognizer text shaped with it. The file reads back the same,
// an edit that keeps its pairs keeps every line it could not read, and no shaped text
// keeps a line break once flattened for a terminal.
#include "FuzzFiles.h"
#include "text/ReplacementList.h"
#include "text/TextShaper.h"

using namespace quorvane;
using namespace quorvane::text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The words file, a NUL, then what the recognizer heard.
    const QByteArray input = fuzz::bytesOf(data, size);
    const qsizetype split = input.indexOf('\0');
    const QString file = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString heard = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

    const ReplacementList list = ReplacementList::parse(file);
    const ReplacementList again = ReplacementList::parse(list.fileText());
    if (again.fileText() != list.fileText() || again.problems() != list.problems())
        fuzz::fail("the words file does not read back the same", input);

    QList<std::pair<QString, QString>> pairs;
    for (const ReplacementList::Pair& p : list.pairs())
        pairs.append({p.heard, p.written});
    const ReplacementList edited = list.withPairs(pairs);
    const QStringList kept = edited.fileText().split(QLatin1Char('\n'));
    if (edited.unreadable().size() != list.unreadable().size())
        fuzz::fail("an edit lost an unreadable line", input);
    for (const ReplacementList::Unreadable& u : list.unreadable())
        if (!kept.contains(u.text))
            fuzz::fail("an edit changed an unreadable line", input);
    if (list.initialPrompt().size() > ReplacementList::initialPromptLimit)
        fuzz::fail("the initial prompt is over its limit", input);

    const TextShaper shaper(list);
    for (bool spokenForms : {true, false}) {
        const QString flat = TextShaper::lineBreaksAsSpaces(shaper.shape(heard, spokenForms));
        for (QChar c : flat)
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) ||
                c == QChar(0x2029) || c == QChar(0x85) || c == QLatin1Char('\v') ||
                c == QLatin1Char('\f'))
                fuzz::fail("a line break reaches a terminal", input);
    }
    if (TextShaper().shape(heard, false) != heard)
        fuzz::fail("without words or spoken forms the text changed", input);
    return 0;
}
