// Makes the files an install needs from the program's own code: the icon (SVG and PNG
// renders of the same drawing), the manual page and the launcher entry.
//   quorvane-assets icons DIR             DIR/quorvane.svg, DIR/NxN/quorvane.png
//   quorvane-assets man VERSION FILE      the manual page quorvane(1)
//   quorvane-assets desktop-entry EXECUTABLE FILE
#include "app/HelpText.h"
#include "platform/DesktopEntry.h"
#include "ui/AppIcon.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

using namespace quorvane;

namespace {

const int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

bool write(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        std::fprintf(stderr, "quorvane-assets: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

bool icons(const QString& dir) {
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "quorvane-assets: cannot create %s\n", qPrintable(dir));
        return false;
    }
    if (!write(dir + QStringLiteral("/quorvane.svg"), ui::appIconSvg()))
        return false;
    for (const int side : kIconSizes) {
        const QString folder = dir + QStringLiteral("/%1x%1").arg(side);
        const QString path = folder + QStringLiteral("/quorvane.png");
        if (!QDir().mkpath(folder) || !ui::renderAppIcon(side).save(path, "PNG")) {
            std::fprintf(stderr, "quorvane-assets: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString what = args.value(0);
    if (what == QLatin1String("icons") && args.size() == 2)
        return icons(args.at(1)) ? 0 : 1;
    if (what == QLatin1String("man") && args.size() == 3)
        return write(args.at(2), manualPage(args.at(1))) ? 0 : 1;
    if (what == QLatin1String("desktop-entry") && args.size() == 3)
        return write(args.at(2),
                     DesktopEntry{args.at(1), QStringLiteral("quorvane")}.text().toUtf8())
                   ? 0
                   : 1;
    std::fprintf(stderr, "usage: quorvane-assets icons DIR | man VERSION FILE | desktop-entry "
                         "EXECUTABLE FILE\n");
    return 2;
}
