#pragma once

#include <QString>

namespace quorvane {

// Removes what is at `path` and, when it is a real folder, everything under it, never
// following a symbolic link: a link (at `path` or anywhere below) is removed as a link and
// what it points to is left alone, and a folder on another file system below `path` is not
// entered. False with the system's reason in `error` (naming the entry) when something could
// not be removed; what could be is gone. A `path` that does not exist is success.
bool removeTree(const QString& path, QString* error = nullptr);

// The same for the entry `name` of the folder open as `parentFd`: everything is reached
// through descriptors, so a folder renamed or replaced by a link meanwhile is not followed.
bool removeTreeAt(int parentFd, const QByteArray& name, QString* error = nullptr);

} // namespace quorvane
