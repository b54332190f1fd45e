#pragma once

#include "models/STTModel.h"

#include <QStringList>
#include <QTextStream>
#include <optional>

namespace quorvane {

struct Platform;

// The subcommands that need no window. Each returns the process's exit status:
// 0 success, 1 failure (the message went to `err`), 2 usage error.
class CommandLine {
public:
    CommandLine(Platform& platform, QTextStream& out, QTextStream& err);

    // True when `command` is one of ours that runs without a display.
    static bool isHeadlessCommand(const QString& command);
    // Runs args (without the program name), e.g. {"select", "whisper-base-en-q5"}.
    int run(const QStringList& args);

    static QString usage();

private:
    int models();
    int select(const QString& id);
    int transcribe(const QStringList& args);
    int recognizeFile(const QString& file, const STTModel& model);
    int testModel(const QStringList& args);
    // The chosen model: `id` from the catalog, or the selected model when id is empty.
    // Absent (with the message written) when the id is unknown.
    std::optional<STTModel> modelOrSelected(const QString& id);
    int testAppleSpeechModel(const STTModel& model);

    Platform& platform_;
    QTextStream& out_;
    QTextStream& err_;
};

} // namespace quorvane
