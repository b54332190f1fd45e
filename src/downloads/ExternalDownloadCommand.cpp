/*
 * Builds the argument lists for the outside downloaders: the Parakeet tool's options, and uv
 * running a one-line Python program that fetches the Voxtral snapshot into a given folder.
 */
#include "downloads/ExternalDownloadCommand.h"

#include "models/ModelRuntimes.h"
#include "models/STTModel.h"

namespace quorvane::ExternalDownloadCommand {

QStringList parakeetArguments(const STTModel& model, const QString& folder) {
    QStringList args{QStringLiteral("download"), QStringLiteral("--model-dir"), folder};
    // The id may contain "fp16" anywhere to select the half-precision download.
    if (model.id().contains(QLatin1String("fp16")))
        args << QStringLiteral("--fp16");
    return args;
}

// Example: the folder /m/it's becomes /m/it\'s, and a single backslash becomes two, so the text
// cannot end the literal early.
QString pythonSingleQuotedContent(const QString& text) {
    QString out;
    // Only a starting size; escaping can grow the result past it.
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString voxtralPythonProgram(const QString& folder) {
    // Only the folder is escaped, since it is the one part placed between quotes that varies with
    // the call.
    return QStringLiteral("from huggingface_hub import snapshot_download; snapshot_download('") +
           QLatin1String(VoxtralRuntime::defaultModelID) + QStringLiteral("', local_dir='") +
           pythonSingleQuotedContent(folder) + QStringLiteral("', local_dir_use_symlinks=False)");
}

QStringList voxtralArguments(const QString& folder) {
    return {QStringLiteral("run"),    QStringLiteral("--with"), QStringLiteral("huggingface-hub"),
            QStringLiteral("python"), QStringLiteral("-c"),     voxtralPythonProgram(folder)};
}

} // namespace quorvane::ExternalDownloadCommand
