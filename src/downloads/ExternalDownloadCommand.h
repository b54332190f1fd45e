#pragma once

#include <QString>
#include <QStringList>

namespace quorvane {

class STTModel;

// The argument lists of the outside downloaders (after the program's path).
namespace ExternalDownloadCommand {

// The Parakeet tool: "download", "--model-dir", folder, and "--fp16" when the id has "fp16".
QStringList parakeetArguments(const STTModel& model, const QString& folder);
// uv running the hub client: "run", "--with", "huggingface-hub", "python", "-c", program.
QStringList voxtralArguments(const QString& folder);
// The one-line Python program that fetches the Voxtral snapshot into folder.
QString voxtralPythonProgram(const QString& folder);
// text as the inside of a single-quoted Python string literal: backslash and quote get a
// backslash before them, line breaks are written as \n and \r.
QString pythonSingleQuotedContent(const QString& text);

} // namespace ExternalDownloadCommand
} // namespace quorvane
