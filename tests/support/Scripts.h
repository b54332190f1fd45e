#pragma once

#include <QString>

namespace quorvane::test {

// Writes `text` to `path` (making its folder) as a program only its owner may read, write
// and run; a failure is a test failure naming the path.
void writeScript(const QString& path, const QString& text);

// True when the process `pid` has ended: gone, or a zombie waiting for whoever reaps
// orphans here.
bool processEnded(long long pid);

} // namespace quorvane::test
