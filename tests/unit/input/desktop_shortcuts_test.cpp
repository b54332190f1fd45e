// The text forms gsettings speaks, the keybinding commands, and the snippets.
#include "ScriptedGsettings.h"
#include "ScriptedProcessRunner.h"
#include "input/DesktopShortcuts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// An executable file named quorvane in a folder of its own: a copy of the program that exists.
QString makeProgram(const QTemporaryDir& dir, const QString& folder) {
    // Creates the folder under the temporary directory, writes a shell stub and marks it
    // executable for the owner. The GNOME tests use such a file to tell an existing copy of the
    // program from a removed one.
    const QString path = dir.path() + '/' + folder + "/quorvane";
    QDir().mkpath(dir.path() + '/' + folder);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

TEST(DesktopShortcutsText, StringArraysAsGsettingsPrintsThem) {
    struct Row {
        const char* text;
        std::optional<QStringList> parsed;
    };
    const Row rows[] = {
        {"@as []", QStringList{}},
        {"[]", QStringList{}},
        {"['/a/custom0/']", QStringList{"/a/custom0/"}},
        {"['/a/custom0/', '/a/custom1/']\n", QStringList{"/a/custom0/", "/a/custom1/"}},
        {"['it\\'s', \"say \\\"hi\\\"\", 'back\\\\slash']",
         QStringList{"it's", "say \"hi\"", "back\\slash"}},
        {"[\"it's\"]", QStringList{"it's"}},
        // Every escape GVariant's printer writes, so a path is never renamed by a rewrite.
        {"['/a/x\\r/', '/b\\a\\b\\f\\v/', '\\u00e9t\\u00E9', '\\U0001F600']",
         QStringList{"/a/x\r/", "/b\a\b\f\v/", QString::fromUtf8("\u00e9t\u00e9"),
                     QString::fromUtf8("\U0001F600")}},
        // Broken texts are refused, not half read.
        {"", std::nullopt},
        {"nothing", std::nullopt},
        {"['/a/'", std::nullopt},
        {"['/a/',]", std::nullopt},
        {"['/a/' '/b/']", std::nullopt},
        {"['unterminated]", std::nullopt},
        {"[/a/]", std::nullopt},
        {"['\\u00e']", std::nullopt},
        {"['\\u00zz']", std::nullopt},
        {"['\\U00110000']", std::nullopt},
    };
    // Rows expecting nullopt compare equal only when the parser refused the text.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(DesktopShortcuts::parseStringArray(row.text), row.parsed);
    }
}

TEST(DesktopShortcutsText, FormattedValuesReadBackTheSame) {
    const QStringList strings{"/org/x/custom0/", "it's",       "a\\b",       "tab\there", "",
                              "'quoted'",        "cr\r\a\x1b", "line\nbreak"};
    EXPECT_EQ(DesktopShortcuts::parseStringArray(DesktopShortcuts::formatStringArray(strings)),
              strings);
    EXPECT_EQ(DesktopShortcuts::formatStringArray({}), "[]");
    for (const QString& s : strings)
        EXPECT_EQ(DesktopShortcuts::parseString(DesktopShortcuts::formatString(s)), s);
    EXPECT_EQ(DesktopShortcuts::formatString("it's"), "'it\\'s'");
    EXPECT_EQ(DesktopShortcuts::formatString("a\rb"), "'a\\u000db'");
}

// Angle-bracket modifiers become words joined by +, with both Control and Primary shown as Ctrl.
// The key name gets an initial capital, so space becomes Space and i becomes I. Modifiers without
// a key give empty text. The loop below ties every shortcut's display keys to its GNOME
// accelerator.
TEST(DesktopShortcutsText, AcceleratorsAsTheUserReadsThem) {
    const std::pair<const char*, const char*> rows[] = {
        {"<Control><Shift>space", "Ctrl+Shift+Space"},
        {"<Primary><Shift>space", "Ctrl+Shift+Space"},
        {"<Super>i", "Super+I"},
        {"<Alt>d", "Alt+D"},
        {"F9", "F9"},
        {"<Super>Return", "Super+Return"},
        {"", ""},
        {"<Super>", ""},
    };
    for (const auto& [accelerator, text] : rows) {
        SCOPED_TRACE(accelerator);
        EXPECT_EQ(DesktopShortcuts::acceleratorText(accelerator), text);
    }
    // The keys the windows name where the desktop binds them are the ones written for it.
    for (const DesktopShortcuts::Shortcut& shortcut : DesktopShortcuts::shortcuts())
        EXPECT_EQ(DesktopShortcuts::acceleratorText(shortcut.gnomeAccelerator), shortcut.keys);
}

// commandLine leaves a path bare when it needs no quoting and otherwise single-quotes it, writing
// an embedded quote as '\''. A space or $ forces quotes, but a lone % does not. gnomeCommandLine
// doubles every %, and splitCommand must recover the exact path and argument from that form.
TEST(DesktopShortcutsText, CommandsQuoteThePathAndSplitBackLikeGnome) {
    test::ScriptedProcessRunner runner;
    struct Row {
        const char* path;
        const char* command;
    };
    const Row rows[] = {
        {"/usr/bin/quorvane", "/usr/bin/quorvane toggle"},
        {"/home/ann/My Apps/quorvane", "'/home/ann/My Apps/quorvane' toggle"},
        {"/home/o'neil/bin/quorvane", "'/home/o'\\''neil/bin/quorvane' toggle"},
        {"/opt/$HOME/quorvane", "'/opt/$HOME/quorvane' toggle"},
        {"/opt/100%/quorvane", "/opt/100%/quorvane toggle"},
        {"/opt/a %f b/quorvane", "'/opt/a %f b/quorvane' toggle"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", row.path);
        EXPECT_EQ(shortcuts.commandLine("toggle"), row.command);
        // GNOME expands % field codes in a keybinding's command: a % of the path is doubled.
        QString gnome = row.command;
        // For example, /opt/100%/quorvane toggle becomes /opt/100%%/quorvane toggle. Splitting
        // that must give /opt/100%/quorvane again, so splitCommand also undoes the doubling.
        gnome.replace("%", "%%");
        EXPECT_EQ(shortcuts.gnomeCommandLine("toggle"), gnome);
        EXPECT_EQ(DesktopShortcuts::splitCommand(gnome), (QStringList{row.path, "toggle"}));
    }
    // Double quotes hold backslash-escaped quotes, and a backslash joins d and e across the space.
    // Unclosed quotes of either kind give nullopt, and whitespace alone gives an empty list.
    EXPECT_EQ(DesktopShortcuts::splitCommand("a \"b \\\"c\\\"\" d\\ e"),
              (QStringList{"a", "b \"c\"", "d e"}));
    EXPECT_EQ(DesktopShortcuts::splitCommand("'open"), std::nullopt);
    EXPECT_EQ(DesktopShortcuts::splitCommand("\"open"), std::nullopt);
    EXPECT_EQ(DesktopShortcuts::splitCommand("  "), QStringList{});
}

// Both snippets bind the toggle and screenshot keys to the program's commands. Building them runs
// no process, as the empty runner calls show.
TEST(DesktopShortcutsText, SwayAndHyprlandSnippetsRunBothCommands) {
    test::ScriptedProcessRunner runner;
    // This path needs no quoting, so it appears bare in every snippet line.
    const DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", "/opt/q/quorvane");
    // sway names the Super key Mod4 (it refuses "Super").
    EXPECT_EQ(shortcuts.swaySnippet(), "bindsym Ctrl+Shift+space exec /opt/q/quorvane toggle\n"
                                       "bindsym Mod4+i exec /opt/q/quorvane paste-screenshot\n");
    EXPECT_EQ(shortcuts.hyprlandSnippet(),
              "bind = CTRL SHIFT, space, exec, /opt/q/quorvane toggle\n"
              "bind = SUPER, i, exec, /opt/q/quorvane paste-screenshot\n");
    EXPECT_TRUE(runner.calls.isEmpty()) << "printing reads nothing";
}

// Hold to talk where the compositor binds the keys: the press runs start (sway: not again for
// the auto-repeat), the release runs stop.
TEST(DesktopShortcutsText, HoldSnippetsStartOnThePressAndStopOnTheRelease) {
    test::ScriptedProcessRunner runner;
    const DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", "/opt/q/quorvane");
    EXPECT_EQ(shortcuts.swayHoldSnippet(),
              "bindsym --no-repeat Ctrl+Shift+space exec /opt/q/quorvane start\n"
              "bindsym --release Ctrl+Shift+space exec /opt/q/quorvane stop\n");
    // Hyprland's bindr is its release binding, the counterpart of sway's --release.
    EXPECT_EQ(shortcuts.hyprlandHoldSnippet(),
              "bind = CTRL SHIFT, space, exec, /opt/q/quorvane start\n"
              "bindr = CTRL SHIFT, space, exec, /opt/q/quorvane stop\n");
}

// The dconf folder holding GNOME custom keybinding entries. Each entry path is this folder plus a
// name and a trailing slash.
const QString kFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// A user entry under another name still counts as present when its command runs an existing copy
// of the program. Install then adds only the missing screenshot entry and appends it to the list.
// The user's own keys are kept.
TEST(DesktopShortcutsGnome, AnEntryOfTheUserRunningOurCommandCountsAsPresent) {
    test::ScriptedProcessRunner runner;
    test::ScriptedGsettings settings(runner);
    QTemporaryDir dir;
    // A second real executable named quorvane, at a path other than the one the shortcuts object
    // is given.
    const QString otherCopy = makeProgram(dir, "local/bin");
    // The user bound dictation by hand, through another path to the program.
    settings.values[test::ScriptedGsettings::kList] = "['" + kFolder + "custom0/']";
    // Values are stored in gsettings text form, so strings carry their own single quotes.
    settings.values[test::ScriptedGsettings::entry(kFolder + "custom0/", "command")] =
        "'" + otherCopy + " toggle'";
    settings.values[test::ScriptedGsettings::entry(kFolder + "custom0/", "binding")] = "'<Alt>d'";
    DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", "/opt/q/quorvane");
    EXPECT_EQ(shortcuts.boundOnGnome(), QStringList{"toggle"});

    const DesktopShortcuts::Outcome outcome = shortcuts.installOnGnome();
    EXPECT_TRUE(outcome.ok) << outcome.problem.toStdString();
    EXPECT_EQ(outcome.present, QStringList{"toggle"});
    EXPECT_EQ(outcome.added, QStringList{"paste-screenshot"});
    EXPECT_EQ(settings.list(),
              "['" + kFolder + "custom0/', '" + kFolder + "quorvane-paste-screenshot/']");
    EXPECT_EQ(settings.values[test::ScriptedGsettings::entry(kFolder + "custom0/", "binding")],
              "'<Alt>d'");
    // The list is written last, once the entry is complete.
    EXPECT_EQ(settings.writes.last(), test::ScriptedGsettings::kList);
    EXPECT_EQ(shortcuts.boundOnGnome(), (QStringList{"toggle", "paste-screenshot"}));
}

// The current program sits under a folder containing %, so the rewritten command must double it.
// Entries running a removed quorvane are rewritten in place with their bindings kept, both our
// named entry and the user's custom1. custom2 runs quorvane-helper and is left alone. The list
// already names both rewritten entries, so it is not written.
TEST(DesktopShortcutsGnome, AnEntryWhoseProgramIsGoneIsReplacedKeepingTheUsersKeys) {
    test::ScriptedProcessRunner runner;
    test::ScriptedGsettings settings(runner);
    QTemporaryDir dir;
    const QString program = makeProgram(dir, "opt/100%");
    const QString gone = dir.path() + "/old/quorvane";
    // Our own entry, and one the user made, both running a copy that was removed since; a
    // program of another name at that path is not ours.
    settings.values[test::ScriptedGsettings::kList] =
        "['" + kFolder + "quorvane-toggle/', '" + kFolder + "custom1/', '" + kFolder + "custom2/']";
    settings.values[test::ScriptedGsettings::entry(kFolder + "quorvane-toggle/", "command")] =
        "'" + gone + " toggle'";
    settings.values[test::ScriptedGsettings::entry(kFolder + "quorvane-toggle/", "binding")] =
        "'<Alt>d'";
    settings.values[test::ScriptedGsettings::entry(kFolder + "custom1/", "command")] =
        "'" + gone + " paste-screenshot'";
    settings.values[test::ScriptedGsettings::entry(kFolder + "custom1/", "binding")] = "'F9'";
    settings.values[test::ScriptedGsettings::entry(kFolder + "custom2/", "command")] =
        "'" + dir.path() + "/old/quorvane-helper toggle'";
    DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", program);
    EXPECT_EQ(shortcuts.boundOnGnome(), QStringList{}) << "a gone program binds nothing";

    const DesktopShortcuts::Outcome outcome = shortcuts.installOnGnome();
    ASSERT_TRUE(outcome.ok) << outcome.problem.toStdString();
    EXPECT_EQ(outcome.replaced, (QStringList{"toggle", "paste-screenshot"}));
    EXPECT_TRUE(outcome.present.isEmpty());
    EXPECT_TRUE(outcome.added.isEmpty());
    // The replace runs on a copy, so program itself keeps its single %.
    EXPECT_EQ(
        settings.values[test::ScriptedGsettings::entry(kFolder + "quorvane-toggle/", "command")],
        "'" + QString(program).replace("%", "%%") + " toggle'");
    EXPECT_EQ(
        settings.values[test::ScriptedGsettings::entry(kFolder + "quorvane-toggle/", "binding")],
        "'<Alt>d'");
    EXPECT_EQ(settings.values[test::ScriptedGsettings::entry(kFolder + "custom1/", "binding")],
              "'F9'");
    EXPECT_FALSE(settings.writes.contains(test::ScriptedGsettings::kList))
        << "the list already names every entry";
    // value_or turns a failed read into an empty vector, so the size check fails cleanly instead
    // of dereferencing nullopt.
    ASSERT_EQ(shortcuts.bindingsOnGnome().value_or(std::vector<DesktopShortcuts::Binding>{}).size(),
              2u);
    EXPECT_EQ(shortcuts.bindingsOnGnome()->front().accelerator, "<Alt>d");
    EXPECT_EQ(shortcuts.boundOnGnome(), (QStringList{"toggle", "paste-screenshot"}));
}

// Our entry name alone does not count as present when its command runs something else. Both
// commands are reported as added, the entry is rewritten in place, and it appears once in the list
// next to the new screenshot entry.
TEST(DesktopShortcutsGnome, OurEntryPathWithAnotherCommandIsWrittenAgainAndListedOnce) {
    test::ScriptedProcessRunner runner;
    test::ScriptedGsettings settings(runner);
    // The list names our entry, but the entry runs something else (a user edited it).
    settings.values[test::ScriptedGsettings::kList] = "['" + kFolder + "quorvane-toggle/']";
    settings.values[test::ScriptedGsettings::entry(kFolder + "quorvane-toggle/", "command")] =
        "'gnome-terminal'";
    DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", "/opt/q/quorvane");
    const DesktopShortcuts::Outcome outcome = shortcuts.installOnGnome();
    ASSERT_TRUE(outcome.ok) << outcome.problem.toStdString();
    EXPECT_EQ(outcome.added, (QStringList{"toggle", "paste-screenshot"}));
    EXPECT_EQ(
        settings.values[test::ScriptedGsettings::entry(kFolder + "quorvane-toggle/", "command")],
        "'/opt/q/quorvane toggle'");
    EXPECT_EQ(settings.list(),
              "['" + kFolder + "quorvane-toggle/', '" + kFolder + "quorvane-paste-screenshot/']");
}

// An empty binding string means the entry has no keys. It is not reported as bound even though its
// command matches the program exactly.
TEST(DesktopShortcutsGnome, AnEntryWithoutKeysIsNotABinding) {
    test::ScriptedProcessRunner runner;
    test::ScriptedGsettings settings(runner);
    settings.values[test::ScriptedGsettings::kList] = "['" + kFolder + "quorvane-toggle/']";
    settings.values[test::ScriptedGsettings::entry(kFolder + "quorvane-toggle/", "command")] =
        "'/opt/q/quorvane toggle'";
    settings.values[test::ScriptedGsettings::entry(kFolder + "quorvane-toggle/", "binding")] = "''";
    DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", "/opt/q/quorvane");
    EXPECT_EQ(shortcuts.boundOnGnome(), QStringList{});
}

// When gsettings cannot read, boundOnGnome returns nullopt. Install then fails with a problem
// naming the key and carrying the tool's error text, and it writes nothing. When only the list
// write is refused, the problem says refused and nothing is reported as added. The list is left
// unchanged.
TEST(DesktopShortcutsGnome, RefusedReadsAndWritesAreReportedByName) {
    test::ScriptedProcessRunner runner;
    test::ScriptedGsettings settings(runner);
    DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", "/opt/q/quorvane");

    settings.failGet = true;
    EXPECT_EQ(shortcuts.boundOnGnome(), std::nullopt);
    DesktopShortcuts::Outcome outcome = shortcuts.installOnGnome();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.problem.contains("custom-keybindings")) << outcome.problem.toStdString();
    EXPECT_TRUE(outcome.problem.contains("No such schema")) << outcome.problem.toStdString();
    EXPECT_TRUE(settings.writes.isEmpty());

    settings.failGet = false;
    settings.failSetOf = "custom-keybindings";
    outcome = shortcuts.installOnGnome();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.added.isEmpty()) << "nothing the desktop would see was added";
    EXPECT_TRUE(outcome.problem.contains("refused")) << outcome.problem.toStdString();
    // The list still reads @as [], so no new entry became visible to the desktop.
    EXPECT_EQ(settings.list(), "@as []");

    // No gsettings at all.
    test::ScriptedProcessRunner missing;
    // A fresh runner plus a gsettings path that does not exist. The problem then carries the
    // system's no-such-file text.
    DesktopShortcuts without(missing, "/nowhere/gsettings", "/opt/q/quorvane");
    outcome = without.installOnGnome();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.problem.contains("No such file or directory"))
        << outcome.problem.toStdString();
}

} // namespace
