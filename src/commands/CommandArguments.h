#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvane {

// The arguments of `transcribe FILE [--model ID]`, in either order.
struct TranscribeArguments {
    QString file;         // as text, for messages
    QByteArray fileBytes; // as the system passed it: the file is opened by these bytes
    QString modelID;      // empty: the selected model
};

// args and rawArgs follow the subcommand (rawArgs: the same arguments as bytes; when it is
// shorter, a file name is encoded from its text). Absent for a usage error: no file, a
// second file, an option other than one --model with a non-empty ID, or an empty argument.
std::optional<TranscribeArguments> parseTranscribeArguments(const QStringList& args,
                                                            const QList<QByteArray>& rawArgs);

} // namespace quorvane
