/*
 * Installs and reports the program's hotkeys on Linux desktops. A static list of Shortcut records,
 * one per offered command, is built from hotkeys() with the key text each of GNOME, sway and
 * Hyprland expects. On GNOME the custom keybindings are read and written through gsettings via
 * ProcessRunner, with GVariant text parsed and formatted for strings and string arrays. An entry
 * counts as ours when its command, split like a shell line, runs this program or a copy of the
 * same name with an offered subcommand. For sway and Hyprland only config text is produced.
 */
#include "input/DesktopShortcuts.h"

#include "input/Hotkeys.h"
#include "platform/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <unistd.h>

namespace quorvane {
namespace {

const QString kListSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kListKey = QStringLiteral("custom-keybindings");
const QString kEntrySchema =
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString kEntryFolder =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

// Example: subcommand "start" gives the folder path followed by "quorvane-start/".
QString entryPath(const QString& subcommand) {
    return kEntryFolder + QStringLiteral("quorvane-") + subcommand + QLatin1Char('/');
}

// The "schema:path" form gsettings takes for a relocatable schema.
QString entrySchema(const QString& path) {
    return kEntrySchema + QLatin1Char(':') + path;
}

// Words of only listed characters pass unchanged; others get single quotes, each inner ' written
// as '\'' (close, escaped quote, reopen). Example: /opt/my app becomes '/opt/my app'.
QString quoted(const QString& argument) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_/.+,:=@%-]+$"));
    if (plain.match(argument).hasMatch())
        return argument;
    QString text = argument;
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Only the first line of trimmed output goes into a problem message.
QString firstLine(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).trimmed().section(QLatin1Char('\n'), 0, 0);
}

} // namespace

namespace {

// How each desktop writes a modifier, in the order the keys are written. sway knows the Super
// key only as Mod4 (it refuses "Super" and shows a config error).
struct DesktopModifier {
    Modifier modifier;
    const char* gnome;
    const char* sway;
    const char* hyprland;
};
// This order fixes the modifier order in every output: Ctrl, Shift, Alt, then Super.
constexpr DesktopModifier kDesktopModifiers[] = {
    {Modifier::ctrl, "<Control>", "Ctrl", "CTRL"},
    {Modifier::shift, "<Shift>", "Shift", "SHIFT"},
    {Modifier::alt, "<Alt>", "Mod1", "ALT"},
    {Modifier::super, "<Super>", "Mod4", "SUPER"},
};

// Example: Ctrl+Shift with keysym "space" gives GNOME "<Control><Shift>space", sway
// "Ctrl+Shift+space" and Hyprland "CTRL SHIFT, space". A key keyName does not know leaves the
// keysym empty.
DesktopShortcuts::Shortcut shortcutOf(const Hotkey& hotkey) {
    const KeyName* key = keyName(hotkey.chord.key);
    const QString keysym = key ? QString::fromLatin1(key->keysym) : QString();
    QString gnome;
    QStringList sway;
    QStringList hyprland;
    for (const DesktopModifier& m : kDesktopModifiers) {
        if (!hotkey.chord.required.testFlag(m.modifier))
            continue;
        gnome += QLatin1String(m.gnome);
        sway << QLatin1String(m.sway);
        hyprland << QLatin1String(m.hyprland);
    }
    sway << keysym;
    return {hotkey.subcommand,
            hotkey.desktopName,
            chordText(hotkey.chord),
            gnome + keysym,
            sway.join(QLatin1Char('+')),
            hyprland.join(QLatin1Char(' ')) + QStringLiteral(", ") + keysym};
}

} // namespace

// Built once on the first call; the returned references stay valid for the program's life, which
// shortcutFor and dictationShortcut rely on.
const std::vector<DesktopShortcuts::Shortcut>& DesktopShortcuts::shortcuts() {
    // The hotkeys offered to the desktops, one per command, in the commands' order.
    static const std::vector<Shortcut> list = [] {
        // Only hotkeys with a desktop name are offered; stable_sort keeps the hotkeys() order
        // among equal commands.
        std::vector<Hotkey> offered;
        for (const Hotkey& hotkey : hotkeys())
            if (!hotkey.desktopName.isEmpty())
                offered.push_back(hotkey);
        std::stable_sort(offered.begin(), offered.end(),
                         [](const Hotkey& a, const Hotkey& b) { return a.command < b.command; });
        std::vector<Shortcut> shortcuts;
        shortcuts.reserve(offered.size());
        for (const Hotkey& hotkey : offered)
            shortcuts.push_back(shortcutOf(hotkey));
        return shortcuts;
    }();
    return list;
}

// Linear search; nullptr when no offered shortcut has this subcommand.
const DesktopShortcuts::Shortcut* DesktopShortcuts::shortcutFor(const QString& subcommand) {
    for (const Shortcut& shortcut : shortcuts())
        if (shortcut.subcommand == subcommand)
            return &shortcut;
    return nullptr;
}

namespace {
// The value is a colon list such as "ubuntu:GNOME"; any entry equal to the name, ignoring case,
// counts.
bool desktopNamed(const QString& xdgCurrentDesktop, QLatin1String name) {
    for (const QString& desktop : xdgCurrentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (desktop.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

bool DesktopShortcuts::isGnomeDesktop(const QString& xdgCurrentDesktop) {
    return desktopNamed(xdgCurrentDesktop, QLatin1String("GNOME"));
}

bool DesktopShortcuts::isKdeDesktop(const QString& xdgCurrentDesktop) {
    return desktopNamed(xdgCurrentDesktop, QLatin1String("KDE"));
}

// Turns a GNOME accelerator into readable text, or empty text when it is not modifiers followed by
// one key. Example: "<Primary><shift>a" gives "Ctrl+Shift+A"; "<Super><Mod4>x" maps both to Super,
// so it gives "Super+X".
QString DesktopShortcuts::acceleratorText(const QString& gnomeAccelerator) {
    static const QRegularExpression pattern(QStringLiteral("^((?:<[A-Za-z0-9_]+>)*)([^<>]+)$"));
    const QRegularExpressionMatch match = pattern.match(gnomeAccelerator.trimmed());
    if (!match.hasMatch())
        return {};
    QStringList parts;
    static const QRegularExpression modifier(QStringLiteral("<([A-Za-z0-9_]+)>"));
    for (auto it = modifier.globalMatch(match.captured(1)); it.hasNext();) {
        const QString name = it.next().captured(1).toLower();
        if (name == QLatin1String("control") || name == QLatin1String("ctrl") ||
            name == QLatin1String("primary") || name == QLatin1String("ctl"))
            parts << QStringLiteral("Ctrl");
        else if (name == QLatin1String("shift") || name == QLatin1String("shft"))
            parts << QStringLiteral("Shift");
        else if (name == QLatin1String("alt") || name == QLatin1String("mod1"))
            parts << QStringLiteral("Alt");
        else if (name == QLatin1String("super") || name == QLatin1String("mod4") ||
                 name == QLatin1String("meta") || name == QLatin1String("hyper"))
            parts << (name == QLatin1String("mod4") ? QStringLiteral("Super")
                                                    : name.left(1).toUpper() + name.mid(1));
        else
            parts << name.left(1).toUpper() + name.mid(1);
    }
    // Duplicates are removed before the key is appended, so the key is never dropped.
    parts.removeDuplicates();
    const QString key = match.captured(2);
    // A one-character key is upper-cased; a longer name only gets its first letter raised: "space"
    // becomes "Space".
    parts << (key.size() == 1 ? key.toUpper() : key.left(1).toUpper() + key.mid(1));
    return parts.join(QLatin1Char('+'));
}

DesktopShortcuts::DesktopShortcuts(ProcessRunner& runner, QString gsettings, QString programPath)
    : runner_(runner)
    , gsettings_(std::move(gsettings))
    , programPath_(std::move(programPath)) {}

// The quoted path lets splitCommand recover it as one word.
QString DesktopShortcuts::commandLine(const QString& subcommand) const {
    return quoted(programPath_) + QLatin1Char(' ') + subcommand;
}

// GNOME expands % field codes in the command, so each literal % is doubled; splitCommand undoes
// this.
QString DesktopShortcuts::gnomeCommandLine(const QString& subcommand) const {
    QString line = commandLine(subcommand);
    line.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return line;
}

std::optional<QString> DesktopShortcuts::get(const QString& schema, const QString& key,
                                             QString* problem) {
    // Output is GVariant text that the caller parses; problem is written only on failure and must
    // not be null.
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

namespace {
bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() &&
           ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}
} // namespace

// Returns the subcommand and whether its program is gone, or an empty Target when the command is
// not exactly a program plus one offered subcommand.
DesktopShortcuts::Target DesktopShortcuts::targetOf(const QString& command) const {
    const std::optional<QStringList> argv = splitCommand(command);
    if (!argv || argv->size() != 2 || !shortcutFor(argv->at(1)))
        return {};
    const QString& program = argv->at(0);
    // The whole path: this program, through any link to it, or another installed copy (its
    // commands reach the running one too); a copy of the same name that is gone runs nothing.
    const QString ours = QFileInfo(programPath_).canonicalFilePath();
    // The same path, or the same file after resolving links, is this program and never gone.
    if (program == programPath_ ||
        (!ours.isEmpty() && QFileInfo(program).canonicalFilePath() == ours))
        return {argv->at(1), false};
    // Another file name is not ours; the same name elsewhere is gone unless it is an absolute path
    // to an executable file.
    if (QFileInfo(program).fileName() != QFileInfo(programPath_).fileName())
        return {};
    return {argv->at(1), !isExecutableFile(program)};
}

// nullopt only when the list itself cannot be read or parsed; entries whose reads fail are skipped
// and the problem text is dropped.
std::optional<std::vector<DesktopShortcuts::Binding>> DesktopShortcuts::bindingsOnGnome() {
    QString problem;
    const std::optional<QString> listText = get(kListSchema, kListKey, &problem);
    const std::optional<QStringList> paths = listText ? parseStringArray(*listText) : std::nullopt;
    if (!paths)
        return std::nullopt;
    std::vector<Binding> bindings;
    for (const QString& path : *paths) {
        const std::optional<QString> command =
            get(entrySchema(path), QStringLiteral("command"), &problem);
        const std::optional<QString> commandText = command ? parseString(*command) : std::nullopt;
        const Target target = commandText ? targetOf(*commandText) : Target{};
        if (target.subcommand.isEmpty() || target.gone)
            continue; // the user's own entries cost one read each
        const std::optional<QString> binding =
            get(entrySchema(path), QStringLiteral("binding"), &problem);
        const std::optional<QString> bindingText = binding ? parseString(*binding) : std::nullopt;
        // An entry without keys runs nothing.
        if (bindingText && !bindingText->isEmpty())
            bindings.push_back({target.subcommand, *bindingText});
    }
    return bindings;
}

// Each subcommand once, in the order first met.
std::optional<QStringList> DesktopShortcuts::boundOnGnome() {
    const std::optional<std::vector<Binding>> bindings = bindingsOnGnome();
    if (!bindings)
        return std::nullopt;
    QStringList bound;
    for (const Binding& binding : *bindings)
        if (!bound.contains(binding.subcommand))
            bound << binding.subcommand;
    return bound;
}

// Reads the list, walks its entries repairing gone ones, writes each missing entry, then sets the
// list once. On any failure ok stays false with the reason in problem; settings written before it
// remain.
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
    // Ours: any entry whose command runs an installed copy of this program's subcommand. An
    // entry running a copy that is gone is pointed at this program, keeping the user's keys.
    QStringList present;
    QStringList listed; // the entry paths the list names, to never name one twice
    for (const QString& path : *paths) {
        listed << path;
        QString ignored;
        const std::optional<QString> command =
            get(entrySchema(path), QStringLiteral("command"), &ignored);
        const std::optional<QString> commandText = command ? parseString(*command) : std::nullopt;
        const Target target = commandText ? targetOf(*commandText) : Target{};
        if (target.subcommand.isEmpty())
            continue;
        // A gone entry gets its command pointed at this program, keeping its keys; a second gone
        // entry for a subcommand already present is left alone.
        if (target.gone) {
            if (present.contains(target.subcommand))
                continue; // another entry already runs it
            if (!set(entrySchema(path), QStringLiteral("command"),
                     formatString(gnomeCommandLine(target.subcommand)), &outcome.problem))
                return outcome;
            outcome.replaced << target.subcommand;
        }
        present << target.subcommand;
    }

    // The user's entries keep their order; new paths are appended.
    QStringList updated = *paths;
    for (const Shortcut& shortcut : shortcuts()) {
        // Shortcuts already present are reported as present unless this run just replaced them.
        if (present.contains(shortcut.subcommand)) {
            if (!outcome.replaced.contains(shortcut.subcommand))
                outcome.present << shortcut.subcommand;
            continue;
        }
        // The entry is complete before the list names it, so GNOME never sees half of it.
        const QString path = entryPath(shortcut.subcommand);
        const QString schema = entrySchema(path);
        if (!set(schema, QStringLiteral("name"), formatString(shortcut.name), &outcome.problem) ||
            !set(schema, QStringLiteral("command"),
                 formatString(gnomeCommandLine(shortcut.subcommand)), &outcome.problem) ||
            !set(schema, QStringLiteral("binding"), formatString(shortcut.gnomeAccelerator),
                 &outcome.problem))
            return outcome;
        // Our entry's path may be listed already (its command ran something else): once only.
        if (!listed.contains(path))
            updated << path;
        outcome.added << shortcut.subcommand;
    }
    // The list is written only when it changed; if that write fails, added is cleared because the
    // list does not name the new entries, though their settings were written.
    if (updated != *paths &&
        !set(kListSchema, kListKey, formatStringArray(updated), &outcome.problem)) {
        outcome.added.clear();
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

// One "bindsym <keys> exec <program> <subcommand>" line per shortcut.
QString DesktopShortcuts::swaySnippet() const {
    QString text;
    for (const Shortcut& shortcut : shortcuts())
        text += QStringLiteral("bindsym %1 exec %2\n")
                    .arg(shortcut.swayKeys, commandLine(shortcut.subcommand));
    return text;
}

namespace {

// The shortcut that toggles dictation on the desktops.
const DesktopShortcuts::Shortcut& dictationShortcut() {
    // Found once; Q_ASSERT checks only in debug builds that an offered toggle hotkey exists.
    static const DesktopShortcuts::Shortcut* const shortcut = [] {
        for (const Hotkey& hotkey : hotkeys())
            if (hotkey.command == HotkeyCommand::toggle && !hotkey.desktopName.isEmpty())
                return DesktopShortcuts::shortcutFor(hotkey.subcommand);
        return static_cast<const DesktopShortcuts::Shortcut*>(nullptr);
    }();
    Q_ASSERT(shortcut);
    return *shortcut;
}

} // namespace

// --no-repeat runs start once while the keys are held, and --release runs stop when they are let
// go.
QString DesktopShortcuts::swayHoldSnippet() const {
    const QString keys = dictationShortcut().swayKeys;
    return QStringLiteral("bindsym --no-repeat %1 exec %2\nbindsym --release %1 exec %3\n")
        .arg(keys, commandLine(QStringLiteral("start")), commandLine(QStringLiteral("stop")));
}

QString DesktopShortcuts::hyprlandHoldSnippet() const {
    // A plain bind does not repeat; bindr runs on the release.
    return QStringLiteral("bind = %1, exec, %2\nbindr = %1, exec, %3\n")
        .arg(dictationShortcut().hyprlandKeys, commandLine(QStringLiteral("start")),
             commandLine(QStringLiteral("stop")));
}

QString DesktopShortcuts::hyprlandSnippet() const {
    QString text;
    for (const Shortcut& shortcut : shortcuts())
        text += QStringLiteral("bind = %1, exec, %2\n")
                    .arg(shortcut.hyprlandKeys, commandLine(shortcut.subcommand));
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
        if (c != QLatin1Char('\\')) {
            value += c;
            continue;
        }
        if (++i >= t.size() - 1)
            return std::nullopt;
        // GVariant's escapes: C's letters, \uXXXX and \UXXXXXXXX; any other character
        // stands for itself (\\, \', \").
        const char letter = t.at(i).toLatin1();
        if (letter == 'u' || letter == 'U') {
            const qsizetype digits = letter == 'u' ? 4 : 8;
            // All digits must sit before the closing quote, so the last digit index i + digits is
            // at most t.size() - 2.
            if (i + digits > t.size() - 2)
                return std::nullopt;
            const QString hex = t.mid(i + 1, digits);
            static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
            const uint code = hex.toUInt(nullptr, 16);
            // The regex catches non-hex text that toUInt would read as 0; values above 0x10FFFF
            // and surrogates are refused so fromUcs4 gets a real code point.
            if (!hexDigits.match(hex).hasMatch() || code > 0x10FFFF ||
                (code >= 0xD800 && code <= 0xDFFF))
                return std::nullopt;
            const char32_t character = code;
            value += QString::fromUcs4(&character, 1);
            i += digits;
            continue;
        }
        static constexpr std::pair<char, char> kLetters[] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},
                                                             {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                                             {'v', '\v'}};
        c = t.at(i);
        for (const auto& [escape, character] : kLetters)
            if (letter == escape)
                c = QLatin1Char(character);
        value += c;
    }
    return value;
}

QString DesktopShortcuts::formatString(const QString& string) {
    QString text;
    text.reserve(string.size() + 2);
    text += QLatin1Char('\'');
    for (const QChar c : string) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            text += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            text += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            text += QLatin1String("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text + QLatin1Char('\'');
}

// Also accepts the "@as " type prefix gsettings prints on an empty array, so "@as []" gives an
// empty list.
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
        // The scan steps over the character after each backslash, so an escaped quote does not end
        // the item; the slice then goes through parseString.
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

// Example: a and b' give ['a', 'b\''].
QString DesktopShortcuts::formatStringArray(const QStringList& strings) {
    QStringList items;
    for (const QString& s : strings)
        items << formatString(s);
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<QStringList> DesktopShortcuts::splitCommand(const QString& gnomeCommand) {
    // GNOME expands the command's field codes first; ours have none, and %% is a %.
    QString command = gnomeCommand;
    // Runs before splitting, so a %% inside a quoted path is restored too.
    command.replace(QStringLiteral("%%"), QStringLiteral("%"));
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
            // An empty '' still makes a word, because inWord is set.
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
