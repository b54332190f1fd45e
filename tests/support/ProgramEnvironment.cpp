#include "ProgramEnvironment.h"

#include <QFile>
#include <sys/stat.h>

namespace quorvane::test {

QProcessEnvironment windowedProgramEnvironment(const QString& home, const QString& runtime) {
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QUORVANE_RESOURCE_DIR", home + "/resources");
    // No session bus: an address that leads nowhere, because without one libdbus autolaunches
    // the display's bus (dbus-x11), shared with the test session's other programs, and
    // dictation then never reaches the target window.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-test-bus");
    return env;
}

} // namespace quorvane::test
