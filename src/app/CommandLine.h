#pragma once

#include <QStringList>
#include <QTextStream>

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

    Platform& platform_;
    QTextStream& out_;
    QTextStream& err_;
};

} // namespace quorvane
