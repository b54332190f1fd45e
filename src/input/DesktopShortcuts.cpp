#include "input/DesktopShortcuts.h"

#include "platform/ProcessRunner.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace quorvane {
namespace {

const QString kListSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kListKey = QStringLiteral("custom-keybindings");
const QString kEntrySchema =
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString kEntryFolder =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

QString entryPath(const QString& subcommand) {
    return kEntryFolder + QStringLiteral("quorvane-") + subcommand + QLatin1Char('/');
}

QString entrySchema(const QString& path) {
    return kEntrySchema + QLatin1Char(':') + path;
}

QString quoted(const QString& argument) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_/.+,:=@%-]+$"));
    if (plain.match(argument).hasMatch())
        return argument;
    QString text = argument;
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString firstLine(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).trimmed().section(QLatin1Char('\n'), 0, 0);
}

} // namespace

const std::vector<DesktopShortcuts::Shortcut>& DesktopShortcuts::shortcuts() {
    static const std::vector<Shortcut> list{
        {QStringLiteral("toggle"), QStringLiteral("Quorvane: start or stop dictation"),
         QStringLiteral("<Control><Shift>space"), QStringLiteral("Ctrl+Shift+space")},
        {QStringLiteral("paste-screenshot"),
         QStringLiteral("Quorvane: paste the newest screenshot"), QStringLiteral("<Super>i"),
         QStringLiteral("Super+i")},
    };
    return list;
}

bool DesktopShortcuts::isGnomeDesktop(const QString& xdgCurrentDesktop) {
    for (const QString& desktop : xdgCurrentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

DesktopShortcuts::DesktopShortcuts(ProcessRunner& runner, QString gsettings, QString programPath)
    : runner_(runner)
    , gsettings_(std::move(gsettings))
    , programPath_(std::move(programPath)) {}

QString DesktopShortcuts::commandLine(const QString& subcommand) const {
    return quoted(programPath_) + QLatin1Char(' ') + subcommand;
}

std::optional<QString> DesktopShortcuts::get(const QString& schema, const QString& key,
                                             QString* problem) {
    const ProcessResult result = runner_.run(gsettings_, {QStringLiteral("get"), schema, key});
    if (result.succeeded())
        return QString::fromUtf8(result.standardOutput).trimmed();
    *problem =
        QStringLiteral("gsettings get %1 %2 failed: %3")
            .arg(schema, key, result.started ? firstLine(result.standardError) : result.startError);
    return std::nullopt;
}

bool DesktopShortcuts::set(const QString& schema, const QString& key, const QString& value,
                           QString* problem) {
    const ProcessResult result =
        runner_.run(gsettings_, {QStringLiteral("set"), schema, key, value});
    if (result.succeeded())
        return true;
    *problem = QStringLiteral("gsettings set %1 %2 %3 failed: %4")
                   .arg(schema, key, value,
                        result.started ? firstLine(result.standardError) : result.startError);
    return false;
}

QString DesktopShortcuts::subcommandOf(const QString& command) const {
    const std::optional<QStringList> argv = splitCommand(command);
    if (!argv || argv->size() != 2)
        return {};
    if (QFileInfo(argv->at(0)).fileName() != QFileInfo(programPath_).fileName())
        return {};
    return argv->at(1);
}

std::optional<QStringList> DesktopShortcuts::boundOnGnome() {
    QString problem;
    const std::optional<QString> listText = get(kListSchema, kListKey, &problem);
    const std::optional<QStringList> paths = listText ? parseStringArray(*listText) : std::nullopt;
    if (!paths)
        return std::nullopt;
    QStringList bound;
    for (const QString& path : *paths) {
        const std::optional<QString> command =
            get(entrySchema(path), QStringLiteral("command"), &problem);
        const std::optional<QString> commandText = command ? parseString(*command) : std::nullopt;
        const QString subcommand = commandText ? subcommandOf(*commandText) : QString();
        if (subcommand.isEmpty() || bound.contains(subcommand))
            continue; // the user's own entries cost one read each
        const std::optional<QString> binding =
            get(entrySchema(path), QStringLiteral("binding"), &problem);
        const std::optional<QString> bindingText = binding ? parseString(*binding) : std::nullopt;
        // An entry without keys runs nothing.
        if (bindingText && !bindingText->isEmpty())
            bound << subcommand;
    }
    return bound;
}

DesktopShortcuts::Outcome DesktopShortcuts::installOnGnome() {
    Outcome outcome;
    const std::optional<QString> listText = get(kListSchema, kListKey, &outcome.problem);
    if (!listText)
        return outcome;
    std::optional<QStringList> paths = parseStringArray(*listText);
    if (!paths) {
        outcome.problem = QStringLiteral("Cannot read the custom keybindings: %1").arg(*listText);
        return outcome;
    }
    // Ours: at our own path, or any entry whose command runs this program's subcommand.
    QStringList present;
    for (const QString& path : *paths) {
        for (const Shortcut& shortcut : shortcuts())
            if (path == entryPath(shortcut.subcommand))
                present << shortcut.subcommand;
        QString ignored;
        const std::optional<QString> command =
            get(entrySchema(path), QStringLiteral("command"), &ignored);
        const std::optional<QString> commandText = command ? parseString(*command) : std::nullopt;
        if (commandText)
            present << subcommandOf(*commandText);
    }

    QStringList updated = *paths;
    for (const Shortcut& shortcut : shortcuts()) {
        if (present.contains(shortcut.subcommand)) {
            outcome.present << shortcut.subcommand;
            continue;
        }
        // The entry is complete before the list names it, so GNOME never sees half of it.
        const QString path = entryPath(shortcut.subcommand);
        const QString schema = entrySchema(path);
        if (!set(schema, QStringLiteral("name"), formatString(shortcut.name), &outcome.problem) ||
            !set(schema, QStringLiteral("command"), formatString(commandLine(shortcut.subcommand)),
                 &outcome.problem) ||
            !set(schema, QStringLiteral("binding"), formatString(shortcut.gnomeAccelerator),
                 &outcome.problem))
            return outcome;
        updated << path;
        outcome.added << shortcut.subcommand;
    }
    if (updated != *paths &&
        !set(kListSchema, kListKey, formatStringArray(updated), &outcome.problem)) {
        outcome.added.clear();
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

QString DesktopShortcuts::swaySnippet() const {
    QString text;
    for (const Shortcut& shortcut : shortcuts())
        text += QStringLiteral("bindsym %1 exec %2\n")
                    .arg(shortcut.swayKeys, commandLine(shortcut.subcommand));
    return text;
}

namespace {

// The dictation shortcut's keys, sway's way.
QString dictationSwayKeys() {
    for (const DesktopShortcuts::Shortcut& shortcut : DesktopShortcuts::shortcuts())
        if (shortcut.subcommand == QLatin1String("toggle"))
            return shortcut.swayKeys;
    return {};
}

} // namespace

QString DesktopShortcuts::swayHoldSnippet() const {
    const QString keys = dictationSwayKeys();
    return QStringLiteral("bindsym --no-repeat %1 exec %2\nbindsym --release %1 exec %3\n")
        .arg(keys, commandLine(QStringLiteral("start")), commandLine(QStringLiteral("stop")));
}

QString DesktopShortcuts::hyprlandHoldSnippet() const {
    QStringList parts = dictationSwayKeys().split(QLatin1Char('+'));
    const QString key = parts.takeLast();
    const QString mods = parts.join(QLatin1Char(' ')).toUpper();
    // A plain bind does not repeat; bindr runs on the release.
    return QStringLiteral("bind = %1, %2, exec, %3\nbindr = %1, %2, exec, %4\n")
        .arg(mods, key, commandLine(QStringLiteral("start")), commandLine(QStringLiteral("stop")));
}

QString DesktopShortcuts::hyprlandSnippet() const {
    QString text;
    for (const Shortcut& shortcut : shortcuts()) {
        // Hyprland: "bind = MODS, key, exec, command" with the modifiers space-separated.
        QStringList parts = shortcut.swayKeys.split(QLatin1Char('+'));
        const QString key = parts.takeLast();
        text +=
            QStringLiteral("bind = %1, %2, exec, %3\n")
                .arg(parts.join(QLatin1Char(' ')).toUpper(), key, commandLine(shortcut.subcommand));
    }
    return text;
}

std::optional<QString> DesktopShortcuts::parseString(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() < 2 || (t.front() != QLatin1Char('\'') && t.front() != QLatin1Char('"')) ||
        t.back() != t.front())
        return std::nullopt;
    const QChar quote = t.front();
    QString value;
    for (qsizetype i = 1; i < t.size() - 1; ++i) {
        QChar c = t.at(i);
        if (c == quote)
            return std::nullopt; // an unescaped quote inside
        if (c == QLatin1Char('\\')) {
            if (++i >= t.size() - 1)
                return std::nullopt;
            c = t.at(i);
            if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (c == QLatin1Char('t'))
                c = QLatin1Char('\t');
        }
        value += c;
    }
    return value;
}

QString DesktopShortcuts::formatString(const QString& string) {
    QString text = string;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

std::optional<QStringList> DesktopShortcuts::parseStringArray(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("@as ")))
        t = t.mid(4).trimmed();
    if (t.size() < 2 || t.front() != QLatin1Char('[') || t.back() != QLatin1Char(']'))
        return std::nullopt;
    QStringList strings;
    qsizetype i = 1;
    const qsizetype end = t.size() - 1;
    auto skipSpaces = [&] {
        while (i < end && t.at(i).isSpace())
            ++i;
    };
    skipSpaces();
    while (i < end) {
        const QChar quote = t.at(i);
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"'))
            return std::nullopt;
        qsizetype j = i + 1;
        while (j < end && t.at(j) != quote)
            j += t.at(j) == QLatin1Char('\\') ? 2 : 1;
        if (j >= end)
            return std::nullopt;
        const std::optional<QString> value = parseString(t.mid(i, j - i + 1));
        if (!value)
            return std::nullopt;
        strings << *value;
        i = j + 1;
        skipSpaces();
        if (i < end) {
            if (t.at(i) != QLatin1Char(','))
                return std::nullopt;
            ++i;
            skipSpaces();
            if (i >= end)
                return std::nullopt; // a trailing comma
        }
    }
    return strings;
}

QString DesktopShortcuts::formatStringArray(const QStringList& strings) {
    QStringList items;
    for (const QString& s : strings)
        items << formatString(s);
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<QStringList> DesktopShortcuts::splitCommand(const QString& command) {
    QStringList argv;
    QString current;
    bool inWord = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype close = command.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0)
                return std::nullopt;
            current += command.mid(i + 1, close - i - 1);
            i = close;
            inWord = true;
        } else if (c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            for (; j < command.size() && command.at(j) != QLatin1Char('"'); ++j) {
                if (command.at(j) == QLatin1Char('\\') && j + 1 < command.size() &&
                    QStringLiteral("$`\"\\\n").contains(command.at(j + 1)))
                    ++j;
                current += command.at(j);
            }
            if (j >= command.size())
                return std::nullopt;
            i = j;
            inWord = true;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 >= command.size())
                return std::nullopt;
            current += command.at(++i);
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                argv << current;
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
        argv << current;
    return argv;
}

} // namespace quorvane
