/*
 * Parses the words after `transcribe` into a file and an optional model. It keeps the file's
 * original bytes so that non-UTF-8 names can still be opened.
 */
#include "commands/CommandArguments.h"

#include <QFile>

namespace quorvane {

std::optional<TranscribeArguments> parseTranscribeArguments(const QStringList& args,
                                                            const QList<QByteArray>& rawArgs) {
    TranscribeArguments parsed;
    bool modelGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // A trailing --model with no value, or a second --model, falls through to the usage error.
        if (a == QLatin1String("--model") && i + 1 < args.size() && !modelGiven) {
            parsed.modelID = args.at(++i);
            modelGiven = true;
        } else if (!a.startsWith(QLatin1String("--")) && parsed.file.isEmpty() && !a.isEmpty()) {
            parsed.file = a;
            // rawArgs is indexed like args, so both must start after the subcommand.
            parsed.fileBytes = i < rawArgs.size() ? rawArgs.at(i) : QFile::encodeName(a);
        } else {
            return std::nullopt;
        }
    }
    if (parsed.file.isEmpty() || (modelGiven && parsed.modelID.isEmpty()))
        return std::nullopt;
    return parsed;
}

} // namespace quorvane
