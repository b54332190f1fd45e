#include "platform/DesktopEntry.h"

namespace quorvane {

QString DesktopEntry::quoteExec(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString DesktopEntry::text() const {
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=Quorvane\n"
                                   "GenericName=Dictation\n"
                                   "Comment=Talk instead of typing, in any application\n"
                                   "Exec=%1\n"
                                   "Icon=%2\n"
                                   "Terminal=false\n"
                                   "Categories=Utility;Accessibility;\n"
                                   "Keywords=dictation;speech;voice;transcription;\n"
                                   "StartupWMClass=quorvane\n"
                                   // KWin lets the program Exec names post keys (the paste)
                                   // and read its window list (the target window).
                                   "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,"
                                   "org_kde_plasma_window_management\n")
                        .arg(quoteExec(executable), icon);
    if (autostart)
        entry += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return entry;
}

} // namespace quorvane
