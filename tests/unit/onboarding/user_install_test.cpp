// Installing for this user into a temporary home: the files and their modes, replacing an
// earlier install, and a failed copy that leaves nothing half written.
#include "onboarding/UserInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvane;

namespace {

// Sets up a fake home and a fake build tree inside one temporary root: a 0700 shell script as the
// program, plus a resource folder holding an executable runtime script and a plain notes file.
// QTemporaryDir deletes the whole tree when the fixture ends.
class UserInstallTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        home = root.path() + "/home";
        build = root.path() + "/build";
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(build + "/share/quorvane/runtimes"));
        exe = build + "/quorvane";
        // Mode 0700 lets the tests show that the install widens it to 0755.
        write(exe, "#!/bin/sh\necho built\n", 0700);
        write(build + "/share/quorvane/runtimes/whisper-cli", "#!/bin/sh\n", 0755);
        write(build + "/share/quorvane/notes.txt", "notes", 0644);
        layout = UserInstallLayout::forHome(home);
    }
    static void write(const QString& path, const QByteArray& data, mode_t mode) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(data);
        f.close();
        // chmod runs after writing, so the mode is exact whatever the umask is.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static mode_t mode(const QString& path) {
        struct stat st {};
        // lstat reads a link's own mode, not its target's. The mask keeps the permission and
        // special bits, and a missing path reads as 0.
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // What ~/.local/opt holds besides the install itself (leftovers of a copy).
    QStringList strays() const {
        // Hidden entries are listed too, so dot-named leftovers are caught. Removing the install
        // folder's own name leaves an empty list after a clean run.
        QStringList names = QDir(layout.optFolder)
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll("quorvane");
        return names;
    }

    QTemporaryDir root;
    QString home, build, exe;
    UserInstallLayout layout;
};

} // namespace

// A path counts only under a listed prefix that ends in a slash: "/usr" alone, another home with a
// longer name, .localx and /tmp/usr all fail. A build tree inside the home does not count either.
TEST(InstalledLocation, PathPrefixes) {
    const QString home = "/home/ada";
    struct Row {
        const char* path;
        bool installed;
    } rows[] = {
        {"/usr/bin/quorvane", true},
        {"/usr/local/bin/quorvane", true},
        {"/opt/quorvane/bin/quorvane", true},
        {"/home/ada/.local/opt/quorvane/bin/quorvane", true},
        {"/home/ada/.local/bin/quorvane", true},
        {"/home/ada/src/quorvane/build/src/app/quorvane", false},
        {"/home/ada/.localx/quorvane", false},     // not the .local folder
        {"/home/adam/.local/bin/quorvane", false}, // another user's home
        {"/usr", false},                           // the prefix needs its slash
        {"/tmp/usr/bin/quorvane", false},
        {"", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(isInstalledLocation(r.path, home), r.installed) << r.path;
}

// The libraries the program loads lie in lib/quorvane beside its bin folder; the copy keeps
// them there, so the installed program finds them the same way.
TEST_F(UserInstallTest, CopiesTheLibrariesBesideTheProgram) {
    // Here the program sits at build/quorvane, so ../lib/quorvane resolves inside the temporary
    // root. After install, bin/../lib/quorvane must resolve to layout.libraries.
    const QString libraries = QFileInfo(exe).absolutePath() + "/../lib/quorvane";
    ASSERT_TRUE(QDir().mkpath(libraries));
    write(libraries + "/quorvane-commands.so", "commands", 0755);
    write(libraries + "/quorvane-app.so", "app", 0755);
    QString error;
    ASSERT_TRUE(installForUser(exe, build + "/share/quorvane", layout, &error))
        << error.toStdString();
    EXPECT_EQ(layout.libraries, home + "/.local/opt/quorvane/lib/quorvane");
    EXPECT_EQ(QFileInfo(QFileInfo(layout.executable).absolutePath() + "/../lib/quorvane")
                  .canonicalFilePath(),
              QFileInfo(layout.libraries).canonicalFilePath());
    EXPECT_EQ(read(layout.libraries + "/quorvane-commands.so"), "commands");
    EXPECT_EQ(read(layout.libraries + "/quorvane-app.so"), "app");
    EXPECT_EQ(mode(layout.libraries + "/quorvane-app.so"), 0755u);
    EXPECT_TRUE(strays().isEmpty()) << strays().join(' ').toStdString();
}

TEST_F(UserInstallTest, CopiesTheProgramItsResourcesALinkAndADesktopEntry) {
    QString error;
    ASSERT_TRUE(installForUser(exe, build + "/share/quorvane", layout, &error))
        << error.toStdString();
    EXPECT_EQ(layout.executable, home + "/.local/opt/quorvane/bin/quorvane");
    EXPECT_EQ(read(layout.executable), read(exe));
    // The program is installed as 0755 even though the source is 0700.
    EXPECT_EQ(mode(layout.executable), 0755u);
    EXPECT_EQ(mode(layout.folder), 0755u) << "not the private mode of a temporary folder";
    EXPECT_EQ(read(layout.resources + "/notes.txt"), "notes");
    // Resource files keep their modes.
    EXPECT_EQ(mode(layout.resources + "/runtimes/whisper-cli"), 0755u) << "modes kept";
    // The icon is not in the build's resources, so the installer writes it itself.
    EXPECT_TRUE(read(layout.icon).startsWith("<svg"));

    const QFileInfo link(layout.link);
    EXPECT_EQ(layout.link, home + "/.local/bin/quorvane");
    ASSERT_TRUE(link.isSymLink());
    // The link holds the absolute executable path.
    EXPECT_EQ(link.symLinkTarget(), layout.executable);

    const QString entry = QString::fromUtf8(read(layout.desktopEntry));
    EXPECT_EQ(layout.desktopEntry, home + "/.local/share/applications/quorvane.desktop");
    // The surrounding newlines show the quoted Exec value fills a whole line.
    EXPECT_TRUE(entry.contains("\nExec=\"" + layout.executable + "\"\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nIcon=" + layout.icon + "\n"));
    // On Plasma's Wayland session KWin gives fake-input and its window list only to programs
    // whose entry asks (a list KWin splits at commas).
    EXPECT_TRUE(entry.contains("\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,"
                               "org_kde_plasma_window_management\n"))
        << entry.toStdString();
    EXPECT_EQ(mode(layout.desktopEntry), 0644u);
    EXPECT_TRUE(strays().isEmpty()) << strays().join(' ').toStdString();
}

TEST_F(UserInstallTest, ReplacesAnEarlierInstallAndItsLink) {
    QString error;
    ASSERT_TRUE(installForUser(exe, build + "/share/quorvane", layout, &error));
    write(layout.resources + "/left-from-before", "old", 0644);
    write(exe, "#!/bin/sh\necho newer\n", 0700);
    // The second install passes no resource folder.
    ASSERT_TRUE(installForUser(exe, {}, layout, &error)) << error.toStdString();
    EXPECT_EQ(read(layout.executable), "#!/bin/sh\necho newer\n");
    // The old resources folder is replaced as a whole, not merged, so left-from-before goes with
    // it.
    EXPECT_FALSE(QFileInfo::exists(layout.resources)) << "the earlier folder is gone as a whole";
    EXPECT_EQ(QFileInfo(layout.link).symLinkTarget(), layout.executable);
    EXPECT_TRUE(strays().isEmpty()) << strays().join(' ').toStdString();
}

TEST_F(UserInstallTest, ExecQuotesTheCharactersTheDesktopEntryReserves) {
    const UserInstallLayout odd = UserInstallLayout::forHome("/home/a \"b\" $c");
    const QString entry = desktopEntryText(odd);
    // Inside the quoted Exec, " and $ get a backslash, and the key-file layer then doubles that
    // backslash, so "b" appears as \\"b\\".
    EXPECT_TRUE(entry.contains(R"(Exec="/home/a \\"b\\" \\$c/.local/opt/quorvane/bin/quorvane")"))
        << entry.toStdString();
    // % starts a field code in Exec; a literal one is doubled.
    const QString percent = desktopEntryText(UserInstallLayout::forHome("/home/100%"));
    EXPECT_TRUE(percent.contains(R"(Exec="/home/100%%/.local/opt/quorvane/bin/quorvane")"))
        << percent.toStdString();
}

// The entry read back by GLib's parser (GNOME's launcher): the program it runs and its icon.
struct ParsedEntry {
    // loaded reports whether GLib accepted the text. exec is the shell-split argument list, and
    // icon is empty when the key is absent.
    bool loaded = false;
    QStringList exec;
    QString icon;
};
// Parses the text as a GLib key file, then splits Exec with shell rules. The free calls accept
// null, so no branch is needed when a key is missing.
ParsedEntry parseWithGlib(const QString& text) {
    ParsedEntry parsed;
    const QByteArray bytes = text.toUtf8();
    GKeyFile* file = g_key_file_new();
    parsed.loaded = g_key_file_load_from_data(file, bytes.constData(), gsize(bytes.size()),
                                              G_KEY_FILE_NONE, nullptr);
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gchar* icon = g_key_file_get_string(file, "Desktop Entry", "Icon", nullptr);
    gint argc = 0;
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr))
        for (gint i = 0; i < argc; ++i)
            parsed.exec << QString::fromUtf8(argv[i]);
    parsed.icon = icon ? QString::fromUtf8(icon) : QString();
    g_strfreev(argv);
    g_free(icon);
    g_free(exec);
    g_key_file_free(file);
    return parsed;
}

// A home folder whose name holds a newline, a backslash, a tab or a leading space: the entry
// still names the installed program and icon whole (nothing splits a line or reaches a key raw).
TEST_F(UserInstallTest, TheLauncherEntryNamesOddHomePathsWhole) {
    // The names hold a newline followed by "Exec=", a backslash, a tab, a carriage return and
    // shell quote characters. Each home gets its own temporary folder so the names cannot collide.
    for (const QString& name : {QString("a\nExec=evil"), QString("back\\slash"),
                                QString("tab\there"), QString("cr\rhere"), QString("q\"$`x")}) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir odd(root.path() + "/XXXXXX");
        const QString oddHome = odd.path() + '/' + name;
        ASSERT_TRUE(QDir().mkpath(oddHome));
        const UserInstallLayout l = UserInstallLayout::forHome(oddHome);
        QString error;
        ASSERT_TRUE(installForUser(exe, build + "/share/quorvane", l, &error))
            << error.toStdString();
        const QString text = QString::fromUtf8(read(l.desktopEntry));
        // Exactly one Exec line shows the newline did not start a new key.
        EXPECT_EQ(text.count("\nExec="), 1) << text.toStdString();
        const ParsedEntry parsed = parseWithGlib(text);
        EXPECT_TRUE(parsed.loaded);
        // The program must come back as a single argument equal to the installed path.
        EXPECT_EQ(parsed.exec, QStringList{l.executable});
        EXPECT_EQ(parsed.icon, l.icon);
    }
    // GLib drops leading blanks of a value unless they are escaped, so a match shows the space was
    // escaped. No install is needed, because only the text is checked.
    EXPECT_EQ(parseWithGlib(desktopEntryText(UserInstallLayout::forHome(" lead"))).icon,
              " lead/.local/opt/quorvane/share/icons/quorvane.svg");
}

// A control character the file format cannot hold is refused before anything is written.
TEST_F(UserInstallTest, AHomePathNoLauncherEntryCanNameIsRefused) {
    // BEL cannot be written in a key file, and the error reports it in hex.
    const QString oddHome = root.path() + "/bell\x07home";
    ASSERT_TRUE(QDir().mkpath(oddHome));
    const UserInstallLayout l = UserInstallLayout::forHome(oddHome);
    QString error;
    EXPECT_FALSE(installForUser(exe, build + "/share/quorvane", l, &error));
    EXPECT_TRUE(error.contains("control character 0x07")) << error.toStdString();
    // The opt folder is absent, so the check runs before any folder is created.
    EXPECT_FALSE(QFileInfo::exists(l.optFolder));
    EXPECT_FALSE(QFileInfo::exists(l.desktopEntry));
}

TEST_F(UserInstallTest, AFailedCopyLeavesTheEarlierInstallAndNoHalfWrittenFolder) {
    QString error;
    ASSERT_TRUE(installForUser(exe, build + "/share/quorvane", layout, &error));
    // The program is gone by the time the copy reaches it: the staging folder exists by then.
    const QString gone = build + "/quorvane-removed";
    // The source program does not exist, so the copy fails after staging has begun.
    EXPECT_FALSE(installForUser(gone, build + "/share/quorvane", layout, &error));
    EXPECT_TRUE(error.contains(gone)) << error.toStdString();
    // The earlier files stay intact and no staging leftover remains, so the old install is
    // replaced only after a complete copy.
    EXPECT_EQ(read(layout.executable), "#!/bin/sh\necho built\n") << "the earlier install stays";
    EXPECT_EQ(read(layout.resources + "/notes.txt"), "notes");
    EXPECT_TRUE(strays().isEmpty()) << strays().join(' ').toStdString();
}

TEST_F(UserInstallTest, AnOptPathThatIsNoFolderFailsWithoutWritingAnything) {
    ASSERT_TRUE(QDir().mkpath(home + "/.local"));
    // A plain file where the opt folder belongs.
    write(layout.optFolder, "not a folder", 0644);
    QString error;
    EXPECT_FALSE(installForUser(exe, build + "/share/quorvane", layout, &error));
    EXPECT_TRUE(error.contains(layout.optFolder)) << error.toStdString();
    // isSymLink is checked too, because exists() follows a link and is false for a dangling one.
    EXPECT_FALSE(QFileInfo(layout.link).exists() || QFileInfo(layout.link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(layout.desktopEntry));
}

TEST_F(UserInstallTest, AReadOnlyOptFolderFailsWithoutWritingAnything) {
    // Root bypasses permission modes, so the read-only folder would not block it.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores the modes this test relies on";
    ASSERT_TRUE(QDir().mkpath(layout.optFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(layout.optFolder).constData(), 0555), 0);
    QString error;
    EXPECT_FALSE(installForUser(exe, build + "/share/quorvane", layout, &error));
    EXPECT_TRUE(error.contains(layout.optFolder)) << error.toStdString();
    ::chmod(QFile::encodeName(layout.optFolder).constData(), 0755);
    EXPECT_TRUE(QDir(layout.optFolder).isEmpty());
    EXPECT_FALSE(QFileInfo(layout.link).exists() || QFileInfo(layout.link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(layout.desktopEntry));
}
