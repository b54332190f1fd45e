#pragma once

#include <QString>

namespace quorvane {

// The program's desktop entry, one text for the launcher entry (system and user installs)
// and the login item.
struct DesktopEntry {
    QString executable;     // absolute path of the program, quoted into Exec
    QString icon;           // an icon theme name or an absolute file path
    bool autostart = false; // adds the autostart switch the login item needs

    // The file's text. Never fails; a path is quoted for the Exec key as it is.
    QString text() const;
    // The path quoted for an Exec key: in double quotes with ", `, $ and \ escaped, then
    // the file format's backslash and % escaping.
    static QString quoteExec(const QString& path);
};

} // namespace quorvane
