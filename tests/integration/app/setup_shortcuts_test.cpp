// `quorvane setup-shortcuts` against the real gsettings and dconf: a private D-Bus session bus
// (dconf's writer is started on it) and a dconf profile naming a user database in the test's
// own configuration folder, so nothing of the machine's settings is read or changed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kList = "org.gnome.settings-daemon.plugins.media-keys";
const QString kEntry = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:";
const QString kFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

struct Outcome {
    int status;
    QString out, err;
};

class SetupShortcutsTest : public testing::Test {
protected:
    // Fails rather than skips when gsettings, dbus-daemon or the media-keys schema is missing, so
    // a machine without them cannot pass by skipping; every step after that points all settings
    // traffic into the temporary folder.
    void SetUp() override {
        if (QStandardPaths::findExecutable("gsettings").isEmpty() ||
            QStandardPaths::findExecutable("dbus-daemon").isEmpty() ||
            !QFile::exists("/usr/share/glib-2.0/schemas/"
                           "org.gnome.settings-daemon.plugins.media-keys.gschema.xml"))
            GTEST_FAIL() << "needs gsettings, dbus-daemon and gnome-settings-daemon-common "
                            "(scripts/setup installs them)";
        QDir().mkpath(dir.path() + "/config");
        QDir().mkpath(dir.path() + "/runtime");
        // The runtime folder is made owner-only (0700), as the XDG Base Directory spec requires of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(dir.path() + "/runtime", QFileDevice::ReadOwner |
                                                           QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
        QFile profile(dir.path() + "/dconf-profile");
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        // A dconf profile with one line naming a user database called "user", which dconf keeps
        // under XDG_CONFIG_HOME, here the test's own config folder.
        profile.write("user-db:user\n");
        profile.close();

        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", dir.path() + "/runtime");
        env.insert("DCONF_PROFILE", dir.path() + "/dconf-profile");
        env.insert("GSETTINGS_BACKEND", "dconf");
        // A colon-separated list with GNOME second, so the program has to find GNOME among several
        // desktop names.
        env.insert("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
        // No display, so the program's setup-shortcuts path runs without any window system; the
        // Plasma test sets WAYLAND_DISPLAY back itself.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");

        bus.setProcessEnvironment(env); // the dconf writer it starts inherits it
        // --print-address=1 makes the daemon write its bus address on its standard output, which
        // is read back just below.
        bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        ASSERT_TRUE(bus.waitForStarted(5000));
        ASSERT_TRUE(bus.waitForReadyRead(5000));
        // Only the first line is read: the address, such as "unix:path=..." or
        // "unix:abstract=...".
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_TRUE(address.startsWith("unix:")) << address.toStdString();
        // Set only after the bus started, so every later gsettings and program run talks to this
        // private bus and not the machine's.
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    }
    void TearDown() override {
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished(5000);
        }
    }

    // Runs one program to completion in the test environment, waiting up to 20 s, and returns its
    // exit status and both outputs; a timeout is recorded but the outputs gathered so far are
    // still returned.
    Outcome run(const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(20000)) << program.toStdString();
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Returns gsettings' printed GVariant text as is: a string comes back quoted, such as
    // "'<Alt>d'", and an empty string list as "@as []".
    QString get(const QString& schema, const QString& key) {
        const Outcome r = run("gsettings", {"get", schema, key});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return r.out.trimmed();
    }
    // The value is GVariant text, so strings must carry their own single quotes.
    void set(const QString& schema, const QString& key, const QString& value) {
        const Outcome r = run("gsettings", {"set", schema, key, value});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    // The user's own shortcut, made as GNOME's settings make them.
    void addUsersOwnShortcut() {
        set(kEntry + kFolder + "custom0/", "name", "'Terminal'");
        set(kEntry + kFolder + "custom0/", "command", "'gnome-terminal'");
        set(kEntry + kFolder + "custom0/", "binding", "'<Super>t'");
        set(kList, "custom-keybindings", "['" + kFolder + "custom0/']");
    }
    // The resolved path, because the commands and messages the program writes name its own
    // canonical path.
    static QString program() { return QFileInfo(QUORVANE_PATH).canonicalFilePath(); }

    QTemporaryDir dir;
    QProcessEnvironment env;
    QProcess bus;
};

} // namespace

TEST_F(SetupShortcutsTest, WritesGnomeKeybindingsOnceAndKeepsTheUsersOwn) {
    addUsersOwnShortcut();
    const Outcome first = run(QUORVANE_PATH, {"setup-shortcuts"});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("Added: <Control><Shift>space runs " + program() + " toggle"))
        << first.out.toStdString();

    // The user's entry stays first, and the program's two entries are appended after it, toggle
    // before paste-screenshot.
    const QString expectedList = "['" + kFolder + "custom0/', '" + kFolder +
                                 "quorvane-toggle/', '" + kFolder + "quorvane-paste-screenshot/']";
    EXPECT_EQ(get(kList, "custom-keybindings"), expectedList);
    struct Entry {
        const char* path;
        QString name, command, binding;
    };
    const Entry entries[] = {
        {"custom0/", "'Terminal'", "'gnome-terminal'", "'<Super>t'"},
        {"quorvane-toggle/", "'Quorvane: start or stop dictation'", "'" + program() + " toggle'",
         "'<Control><Shift>space'"},
        {"quorvane-paste-screenshot/", "'Quorvane: paste the newest screenshot'",
         "'" + program() + " paste-screenshot'", "'<Super>i'"},
    };
    for (const Entry& e : entries) {
        // Labels any failure inside the loop with the entry path it was checking.
        SCOPED_TRACE(e.path);
        EXPECT_EQ(get(kEntry + kFolder + e.path, "name"), e.name);
        EXPECT_EQ(get(kEntry + kFolder + e.path, "command"), e.command);
        EXPECT_EQ(get(kEntry + kFolder + e.path, "binding"), e.binding);
    }

    // A second run adds nothing and keeps a binding the user changed since.
    set(kEntry + kFolder + "quorvane-toggle/", "binding", "'<Alt>d'");
    // Run after the user rebound the program's toggle entry to Alt+D, to check that a second run
    // leaves it alone.
    const Outcome second = run(QUORVANE_PATH, {"setup-shortcuts"});
    ASSERT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_FALSE(second.out.contains("Added")) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains("Already set: a shortcut runs quorvane toggle"));
    EXPECT_EQ(get(kList, "custom-keybindings"), expectedList);
    // The user's changed binding survives the second run.
    EXPECT_EQ(get(kEntry + kFolder + "quorvane-toggle/", "binding"), "'<Alt>d'");
}

TEST_F(SetupShortcutsTest, OutsideGnomeItPrintsTheSwayAndHyprlandLinesAndWritesNothing) {
    env.insert("XDG_CURRENT_DESKTOP", "sway");
    const Outcome r = run(QUORVANE_PATH, {"setup-shortcuts"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("bindsym Ctrl+Shift+space exec " + program() + " toggle\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("bindsym Mod4+i exec " + program() + " paste-screenshot\n"))
        << "sway knows Super as Mod4: " << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("bindsym Super")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("bind = SUPER, i, exec, " + program() + " paste-screenshot\n"))
        << r.out.toStdString();
    // "@as []" is how gsettings prints the empty default list, so nothing was written.
    EXPECT_EQ(get(kList, "custom-keybindings"), "@as []");
}

TEST_F(SetupShortcutsTest, OnPlasmaItSaysTheShortcutsAreRegisteredAndWhereToChangeThem) {
    env.insert("XDG_CURRENT_DESKTOP", "KDE");
    // Set back after SetUp removed it, so the program sees a Plasma Wayland session.
    env.insert("WAYLAND_DISPLAY", "wayland-0");
    const Outcome r = run(QUORVANE_PATH, {"setup-shortcuts"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("System Settings > Shortcuts > Quorvane")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("registers its shortcuts")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("bindsym")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("hyprland", Qt::CaseInsensitive)) << r.out.toStdString();
    EXPECT_EQ(get(kList, "custom-keybindings"), "@as []");
}

// Through the real gsettings: an entry of ours whose program was removed is pointed at this
// program, keeping the user's keys; an entry whose path holds escapes GVariant prints
// (a carriage return, a bell) keeps its name when the list is written again.
TEST_F(SetupShortcutsTest, ABindingWhoseProgramIsGoneIsReplacedAndOddEntryPathsKeepTheirNames) {
    // A path holding a carriage return and a bell character, which gsettings prints as \r and \a
    // escapes.
    const QString odd = kFolder + "custom\r\a0/";
    set(kEntry + kFolder + "quorvane-toggle/", "name", "'Quorvane: start or stop dictation'");
    set(kEntry + kFolder + "quorvane-toggle/", "command", "'/gone/away/quorvane toggle'");
    set(kEntry + kFolder + "quorvane-toggle/", "binding", "'<Alt>d'");
    set(kList, "custom-keybindings",
        "['" + kFolder + "quorvane-toggle/', '" +
            QString(odd).replace("\r", "\\r").replace("\a", "\\a") + "']");
    // The list as gsettings printed it before the run, escapes included.
    const QString listBefore = get(kList, "custom-keybindings");

    const Outcome r = run(QUORVANE_PATH, {"setup-shortcuts"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Replaced: the shortcut for quorvane toggle"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Added: <Super>i")) << r.out.toStdString();
    EXPECT_EQ(get(kEntry + kFolder + "quorvane-toggle/", "command"), "'" + program() + " toggle'");
    EXPECT_EQ(get(kEntry + kFolder + "quorvane-toggle/", "binding"), "'<Alt>d'");
    const QString listAfter = get(kList, "custom-keybindings");
    // The old list minus its closing bracket must begin the new one: "['a', 'b']" becomes the
    // prefix "['a', 'b'", so both old entries keep their exact paths and the paste-screenshot
    // entry is appended after them.
    EXPECT_TRUE(listAfter.startsWith(listBefore.left(listBefore.size() - 1)))
        << "the entries listed before keep their paths: " << listBefore.toStdString() << " then "
        << listAfter.toStdString();
}

// GNOME runs a keybinding's command like a desktop entry's Exec line: a % in the program's
// path is written doubled, so the path GNOME runs is the program's own.
TEST_F(SetupShortcutsTest, APercentInTheProgramsPathIsDoubledForGnome) {
    // A folder whose name holds a percent sign, to check how the program's path is quoted for
    // GNOME.
    const QString folder = dir.path() + "/100%";
    ASSERT_TRUE(QDir().mkpath(folder + "/bin"));
    ASSERT_TRUE(QDir().mkpath(folder + "/lib"));
    const QString copy = folder + "/bin/quorvane";
    ASSERT_TRUE(QFile::copy(program(), copy)); // a copy: the program reads its own path resolved
    // The program's libraries, where it looks for them: lib/quorvane beside its folder.
    const QString libraries = QFileInfo(program()).absolutePath() + "/../lib/quorvane";
    // Links the real library folder into the copy's tree, so the copied program still finds its
    // libraries at ../lib/quorvane.
    ASSERT_TRUE(QFile::link(QDir(libraries).canonicalPath(), folder + "/lib/quorvane"));
    const Outcome r = run(copy, {"setup-shortcuts"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString command = get(kEntry + kFolder + "quorvane-toggle/", "command");
    // The program wrote the % in its path doubled, as a desktop entry's Exec line needs, so GNOME
    // runs the right file.
    EXPECT_TRUE(command.contains("/100%%/bin/quorvane toggle")) << command.toStdString();
}

TEST_F(SetupShortcutsTest, WithoutTheGnomeSchemaItFailsNamingWhatWasRefused) {
    // No schema folder but an empty one: GNOME's settings-daemon schemas are not there.
    QDir().mkpath(dir.path() + "/schemas");
    // gsettings looks up schemas in this empty folder only.
    env.insert("GSETTINGS_SCHEMA_DIR", dir.path() + "/schemas");
    // Points the data folders nowhere, so the system's installed schemas cannot be found either.
    env.insert("XDG_DATA_DIRS", dir.path() + "/nowhere");
    const Outcome r = run(QUORVANE_PATH, {"setup-shortcuts"});
    // The program must exit with status 1 and explain on stderr which setting it could not write.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("custom-keybindings")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("The GNOME shortcuts were not written.")) << r.err.toStdString();
}
