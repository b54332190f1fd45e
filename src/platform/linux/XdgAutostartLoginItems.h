#pragma once

#include "platform/LoginItems.h"

namespace quorvane {

// Login items as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/quorvane.desktop,
// the launcher entry's text (DesktopEntry) naming the running program's path.
class XdgAutostartLoginItems final : public LoginItems {
public:
    // executablePath: the program to start; autostartFolder empty = the user's default.
    XdgAutostartLoginItems(QString executablePath, QString autostartFolder = {});

    bool registerMainApp(QString* error) override;
    bool unregisterMainApp(QString* error) override;

    QString desktopFilePath() const;

private:
    QString executable_;
    QString folder_;
};

} // namespace quorvane
