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
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    return env;
}

} // namespace quorvane::test
