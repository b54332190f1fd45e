/*
 * Builds the desktop-entry text: text() fills a fixed template with the quoted executable and the
 * escaped icon, and appends the autostart key when asked. problem() reports the control characters
 * that escapeValue() has no escape for and so would pass through unchanged.
 */
#include "platform/DesktopEntry.h"

namespace quorvane {

QString DesktopEntry::escapeValue(const QString& value) {
    QString escaped;
    escaped.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // Only these four characters and a space at index 0 are rewritten; e.g. a value that
        // starts with a space and holds one backslash gets \s for that space and two backslashes
        // for the one, while later spaces stay as they are.
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            escaped += QLatin1String("\\s");
        else
            escaped += c;
    }
    return escaped;
}

QString DesktopEntry::quoteExec(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Doubling % keeps a literal % from being read as an Exec field code; escapeValue() then
    // doubles every backslash again, so /a$b ends in the file as "/a\\$b". The leading quote means
    // no \s is ever added.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escapeValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

QString DesktopEntry::problem() const {
    // Checks the executable before the icon and stops at the first offending character; e.g. a
    // character of code 0x1b gives a message ending in 0x1b, the code padded to two hex digits.
    for (const QString* path : {&executable, &icon})
        for (const QChar c : *path)
            if ((c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t') &&
                 c != QLatin1Char('\r')) ||
                c.unicode() == 0x7f)
                return QStringLiteral("a launcher entry cannot name \"%1\": it holds the control "
                                      "character 0x%2")
                    .arg(*path)
                    .arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return {};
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
                        .arg(quoteExec(executable), escapeValue(icon));
    // Appended after the template, so it is always the entry's last line.
    if (autostart)
        entry += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return entry;
}

} // namespace quorvane
