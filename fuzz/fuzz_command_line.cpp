// Any bytes as the program's arguments (split at NUL bytes, as the system hands them over):
// the transcribe arguments, and the text shown back for an argument or a file name.
#include "FuzzFiles.h"
#include "commands/CommandArguments.h"
#include "commands/TerminalText.h"

using namespace quorvane;

namespace {

// No control or format character reaches the terminal raw.
void checkPrintable(const QString& shown, const QByteArray& input) {
    for (const QChar c : shown) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            fuzz::fail("a control character reached the terminal", input);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    QStringList args;
    QList<QByteArray> rawArgs;
    if (!input.isEmpty()) {
        for (const QByteArray& arg : input.split('\0')) {
            args << QString::fromLocal8Bit(arg);
            rawArgs << arg;
        }
    }
    for (int i = 0; i < args.size(); ++i) {
        checkPrintable(TerminalText::printable(args.at(i)), input);
        checkPrintable(TerminalText::fileName(rawArgs.at(i)), input);
    }
    const QStringList after = args.mid(1);
    const QList<QByteArray> rawAfter = rawArgs.mid(1);
    if (const auto parsed = parseTranscribeArguments(after, rawAfter)) {
        const qsizetype at = after.indexOf(parsed->file);
        if (parsed->file.isEmpty() || at < 0 || rawAfter.at(at) != parsed->fileBytes)
            fuzz::fail("transcribe opens a file other than the one named", input);
        if (parsed->file.startsWith(QLatin1String("--")))
            fuzz::fail("an option taken for the file", input);
    }
    return 0;
}
