#include "platform/linux/qt/DetachedPrograms.h"

#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

namespace quorvane {

bool startFirstAvailableDetached(const QList<QStringList>& commands) {
    for (const QStringList& command : commands) {
        if (command.isEmpty())
            continue;
        const QString program = QStandardPaths::findExecutable(command.front());
        if (program.isEmpty())
            continue;
        // It outlives us: our standard output and error may be a terminal or a pipe that
        // closes while it runs, where a write would end it. It gets none of ours.
        QProcess process;
        process.setProgram(program);
        process.setArguments(command.mid(1));
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (process.startDetached())
            return true;
        std::fprintf(stderr, "quorvane: could not start %s\n", qPrintable(program));
        return false;
    }
    return false;
}

} // namespace quorvane
