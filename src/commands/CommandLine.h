#pragma once

#include "models/STTModel.h"

#include <QStringList>
#include <QTextStream>
#include <optional>

namespace quorvane {

class InstanceChannel;
struct Platform;

// The subcommands that need no window. Each returns the process's exit status:
// 0 success, 1 failure (the message went to `err`), 2 usage error.
class CommandLine {
public:
    // channel: the running instance's channel, which `select` goes through; null when
    // none is to be asked.
    CommandLine(Platform& platform, QTextStream& out, QTextStream& err,
                InstanceChannel* channel = nullptr);

    // True when `command` is one of ours that runs without a display.
    static bool isHeadlessCommand(const QString& command);
    // Runs args (without the program name), e.g. {"select", "whisper-base-en-q5"}.
    // rawArgs, when given, are the same arguments as the system passed them: file names are
    // opened by these bytes.
    int run(const QStringList& args, const QList<QByteArray>& rawArgs = {});

    // The help (HelpText: add a subcommand there) and `--version`'s line.
    static QString usage();
    static QString versionText();

private:
    int models();
    int select(const QString& id);
    int selectHere(const STTModel& model);
    int transcribe(const QStringList& args, const QList<QByteArray>& rawArgs);
    int transcribeOpenFile(const QString& path, const STTModel& model);
    int recognizeFile(const QString& file, const STTModel& model);
    int testModel(const QStringList& args);
    // The chosen model: `id` from the catalog, or the selected model when id is empty.
    // Absent (with the message written) when the id is unknown.
    std::optional<STTModel> modelOrSelected(const QString& id);
    int testAppleSpeechModel(const STTModel& model);

    Platform& platform_;
    QTextStream& out_;
    QTextStream& err_;
    InstanceChannel* channel_;
};

} // namespace quorvane
