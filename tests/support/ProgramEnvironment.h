#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace quorvane::test {

// The environment for one of our windowed programs in a private home: HOME, the XDG config
// and data folders under it, `runtime` as XDG_RUNTIME_DIR (made private, as the program
// requires), the resource folder `home`/resources, Qt on X11, and no session bus (no tray
// host unless the test brings its own). The rest is this process's environment.
QProcessEnvironment windowedProgramEnvironment(const QString& home, const QString& runtime);

} // namespace quorvane::test
