/*
 * Tries the commands in order and starts the first whose program is found on the search path,
 * detached and without a shell.
 */
#include "platform/linux/DetachedPrograms.h"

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
        // The search stops at the first program that exists: if it fails to start, the result is
        // false and later commands are not tried.
        if (QProcess::startDetached(program, command.mid(1)))
            return true;
        std::fprintf(stderr, "quorvane: could not start %s\n", qPrintable(program));
        return false;
    }
    return false;
}

} // namespace quorvane
