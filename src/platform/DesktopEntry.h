#pragma once

#include <QString>

namespace quorvane {

// The program's desktop entry, one text for the launcher entry (system and user installs)
// and the login item.
struct DesktopEntry {
    QString executable;     // absolute path of the program, quoted into Exec
    QString icon;           // an icon theme name or an absolute file path
    bool autostart = false; // adds the autostart switch the login item needs

    // The file's text. Never fails; the paths are escaped as the file format asks (a newline
    // is "\n", a backslash "\\") and the program's path is quoted for the Exec key.
    QString text() const;
    // Why the entry cannot name its paths: a control character that the file format cannot
    // hold (any but tab, newline and carriage return); empty when it can.
    QString problem() const;
    // The path quoted for an Exec key: in double quotes with ", `, $ and \ escaped and % doubled,
    // then escaped for the file format.
    static QString quoteExec(const QString& path);
    // A string value escaped for the file format: backslash, tab, newline, carriage return, and
    // a leading space.
    static QString escapeValue(const QString& value);
};

} // namespace quorvane
