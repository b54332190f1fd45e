// The desktop app's entry point (quorvane-app.so), loaded by the `quorvane` command when it
// is run without a subcommand (or with --after-relaunch).
#include "app/GuiApplication.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

using namespace quorvane;

extern "C" __attribute__((visibility("default"))) int quorvane_app_main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    const bool afterRelaunch = argc == 2 && std::strcmp(argv[1], "--after-relaunch") == 0;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("Quorvane needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set.\n",
                   stderr);
        return 1;
    }
    return runGuiApplication(argc, argv, afterRelaunch);
}
