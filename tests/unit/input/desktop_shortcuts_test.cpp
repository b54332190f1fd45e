// The text forms gsettings speaks, the keybinding commands, and the snippets.
#include "ScriptedGsettings.h"
#include "ScriptedProcessRunner.h"
#include "input/DesktopShortcuts.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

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
        // Broken texts are refused, not half read.
        {"", std::nullopt},
        {"nothing", std::nullopt},
        {"['/a/'", std::nullopt},
        {"['/a/',]", std::nullopt},
        {"['/a/' '/b/']", std::nullopt},
        {"['unterminated]", std::nullopt},
        {"[/a/]", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(DesktopShortcuts::parseStringArray(row.text), row.parsed);
    }
}

TEST(DesktopShortcutsText, FormattedValuesReadBackTheSame) {
    const QStringList strings{"/org/x/custom0/", "it's", "a\\b", "tab\there", "", "'quoted'"};
    EXPECT_EQ(DesktopShortcuts::parseStringArray(DesktopShortcuts::formatStringArray(strings)),
              strings);
    EXPECT_EQ(DesktopShortcuts::formatStringArray({}), "[]");
    for (const QString& s : strings)
        EXPECT_EQ(DesktopShortcuts::parseString(DesktopShortcuts::formatString(s)), s);
    EXPECT_EQ(DesktopShortcuts::formatString("it's"), "'it\\'s'");
}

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
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", row.path);
        EXPECT_EQ(shortcuts.commandLine("toggle"), row.command);
        EXPECT_EQ(DesktopShortcuts::splitCommand(row.command), (QStringList{row.path, "toggle"}));
    }
    EXPECT_EQ(DesktopShortcuts::splitCommand("a \"b \\\"c\\\"\" d\\ e"),
              (QStringList{"a", "b \"c\"", "d e"}));
    EXPECT_EQ(DesktopShortcuts::splitCommand("'open"), std::nullopt);
    EXPECT_EQ(DesktopShortcuts::splitCommand("\"open"), std::nullopt);
    EXPECT_EQ(DesktopShortcuts::splitCommand("  "), QStringList{});
}

TEST(DesktopShortcutsText, SwayAndHyprlandSnippetsRunBothCommands) {
    test::ScriptedProcessRunner runner;
    const DesktopShortcuts shortcuts(runner, "/usr/bin/gsettings", "/opt/q/quorvane");
    EXPECT_EQ(shortcuts.swaySnippet(), "bindsym Ctrl+Shift+space exec /opt/q/quorvane toggle\n"
                                       "bindsym Super+i exec /opt/q/quorvane paste-screenshot\n");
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
    EXPECT_EQ(shortcuts.hyprlandHoldSnippet(),
              "bind = CTRL SHIFT, space, exec, /opt/q/quorvane start\n"
              "bindr = CTRL SHIFT, space, exec, /opt/q/quorvane stop\n");
}

const QString kFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

TEST(DesktopShortcutsGnome, AnEntryOfTheUserRunningOurCommandCountsAsPresent) {
    test::ScriptedProcessRunner runner;
    test::ScriptedGsettings settings(runner);
    // The user bound dictation by hand, through another path to the program.
    settings.values[test::ScriptedGsettings::kList] = "['" + kFolder + "custom0/']";
    settings.values[test::ScriptedGsettings::entry(kFolder + "custom0/", "command")] =
        "'/usr/local/bin/quorvane toggle'";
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
    EXPECT_EQ(settings.list(), "@as []");

    // No gsettings at all.
    test::ScriptedProcessRunner missing;
    DesktopShortcuts without(missing, "/nowhere/gsettings", "/opt/q/quorvane");
    outcome = without.installOnGnome();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.problem.contains("No such file or directory"))
        << outcome.problem.toStdString();
}

} // namespace
