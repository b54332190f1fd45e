#pragma once

#include <QString>

namespace quorvane {

// The program's version ("0.1.0"), the project's version at build time: `--version` prints it
// and the main window's badge shows it. Never fails.
QString programVersion();

} // namespace quorvane
