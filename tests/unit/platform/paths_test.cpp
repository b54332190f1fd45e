/*
 * Checks where XdgPaths puts its folders. The private temporary folder is quorvane under
 * $XDG_RUNTIME_DIR with mode 0700, and it is tightened back if loosened. A /tmp/quorvane- folder
 * stands in when that variable is unset or the spot holds a symlink. ScopedEnv sets or unsets one
 * variable for a block and puts the old state back.
 */
#include "platform/linux/XdgPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quorvane;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    // lstat, not stat, so a symlink reports its own mode rather than its target's.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // 07777 keeps the permission bits and drops the file-type bits, so a directory compares equal
    // to 0700.
    return st.st_mode & 07777;
}

// Sets an environment variable for the scope of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name)
        , old_(qgetenv(name)) {
        // qgetenv gives an empty value both for unset and for empty, so whether the variable was
        // set is kept apart.
        had_ = qEnvironmentVariableIsSet(name);
        // A null value unsets the variable; an empty but non-null one sets it to empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

} // namespace

TEST(XdgPaths, PrivateFolderLivesInTheRuntimeDirectory) {
    QTemporaryDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    XdgPaths paths;
    const QString tmp = paths.temporaryDirectory();
    EXPECT_EQ(tmp, runtime.path() + "/quorvane");
    EXPECT_EQ(modeOf(tmp), 0700u);

    // A loosened mode is tightened again.
    ::chmod(QFile::encodeName(tmp).constData(), 0755);
    XdgPaths again;
    EXPECT_EQ(again.temporaryDirectory(), tmp);
    EXPECT_EQ(modeOf(tmp), 0700u);
}

TEST(XdgPaths, RefusesASymlinkAndFallsBackToAPrivateTmpFolder) {
    QTemporaryDir runtime, elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), runtime.path() + "/quorvane"));
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QString tmp;
    {
        XdgPaths paths;
        tmp = paths.temporaryDirectory();
        EXPECT_TRUE(tmp.startsWith("/tmp/quorvane-")) << tmp.toStdString();
        EXPECT_EQ(modeOf(tmp), 0700u);
    }
    // Checked after the block, once the XdgPaths object is gone.
    EXPECT_FALSE(QFileInfo::exists(tmp)); // an empty fallback folder goes with the process
}

TEST(XdgPaths, WithoutRuntimeDirectoryUsesMkdtemp) {
    ScopedEnv env("XDG_RUNTIME_DIR", QByteArray());
    XdgPaths paths;
    const QString tmp = paths.temporaryDirectory();
    EXPECT_TRUE(tmp.startsWith("/tmp/quorvane-"));
    EXPECT_EQ(modeOf(tmp), 0700u);
    EXPECT_EQ(paths.temporaryDirectory(), tmp); // stable for the process
}

TEST(XdgPaths, ResourceFolderIsSettable) {
    ScopedEnv env("QUORVANE_RESOURCE_DIR", "/opt/quorvane-resources");
    XdgPaths paths;
    EXPECT_EQ(paths.resourceDirectory(), "/opt/quorvane-resources");
    EXPECT_FALSE(paths.executablePath().isEmpty());
    EXPECT_FALSE(paths.homeDirectory().isEmpty());
}

TEST(XdgPaths, ConfigurationFolderFollowsXdgConfigHome) {
    QTemporaryDir config;
    ScopedEnv env("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    EXPECT_EQ(XdgPaths().configurationDirectory(), config.path());
    // Destructors run in reverse, so this one restores the first's value before the first restores
    // the original.
    ScopedEnv unset("XDG_CONFIG_HOME", QByteArray());
    EXPECT_EQ(XdgPaths().configurationDirectory(), QDir::homePath() + "/.config");
}
