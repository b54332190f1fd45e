#pragma once

#include <QString>

namespace quorvane {

// Where a user install lives, all under the user's home folder.
struct UserInstallLayout {
    QString optFolder;    // ~/.local/opt, the parent of the install
    QString folder;       // ~/.local/opt/quorvane
    QString executable;   // ~/.local/opt/quorvane/bin/quorvane
    QString resources;    // ~/.local/opt/quorvane/share/quorvane (found beside bin/)
    QString libraries;    // ~/.local/opt/quorvane/lib/quorvane, the program's libraries
    QString icon;         // ~/.local/opt/quorvane/share/icons/quorvane.svg
    QString link;         // ~/.local/bin/quorvane, pointing at the executable
    QString desktopEntry; // ~/.local/share/applications/quorvane.desktop

    static UserInstallLayout forHome(const QString& home);
};

// True when the program runs from an installed location: its path begins with /usr/, /opt/ or
// the home folder's .local/ (plain prefix tests, no normalisation).
bool isInstalledLocation(const QString& executablePath, const QString& home);

// The desktop entry's text for an install at `layout`.
QString desktopEntryText(const UserInstallLayout& layout);

// Copies the executable, the folder of the libraries it loads (ProgramFiles::libraryFolder,
// when there is one) and its resource folder (may be empty: none) into layout.folder through
// a temporary sibling folder and renames, replacing an earlier install; then the link and the
// desktop entry. Blocking: call it off the main thread. False with the reason in `error`; a
// failed copy leaves no new folder behind and the earlier install in place. A home path that a
// launcher entry cannot name (a control character other than tab, newline or carriage return)
// is refused before anything is copied.
bool installForUser(const QString& executable, const QString& resources,
                    const UserInstallLayout& layout, QString* error);

} // namespace quorvane
