/*
 * Sets every path to a fixed place under the temporary root, then creates only the temporary,
 * home, desktop and resource folders; the others start absent.
 */
#include "FakePaths.h"

#include <QDir>

namespace quorvane::test {

FakePaths::FakePaths() {
    const QString r = root_.path();
    applicationSupport = r + "/data";
    configuration = r + "/config";
    temporary = r + "/tmp";
    home = r + "/home";
    desktop = r + "/home/Desktop";
    screenshots = r + "/home/Pictures/Screenshots";
    executable = r + "/bin/quorvane";
    resources = r + "/resources";
    for (const QString& d : {temporary, home, desktop, resources})
        QDir().mkpath(d);
    // Leaves the temporary folder readable, writable and searchable by its owner only.
    QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace quorvane::test
