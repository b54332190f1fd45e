#pragma once

#include <QList>
#include <QStringList>

namespace quorvane {

// Starts the first command whose program is on the search path, detached (it outlives us
// and is never waited for), without a shell, and with /dev/null for its standard input,
// output and error. False when none is found, or when the one
// found could not be started (a warning names it); later commands are then not tried.
bool startFirstAvailableDetached(const QList<QStringList>& commands);

} // namespace quorvane
