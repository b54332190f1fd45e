// Starting desktop programs by name: the first one found on the search path runs, detached,
// with its arguments as they are (no shell reads them).
#include "Scripts.h"
#include "WaitUntil.h"
#include "platform/linux/x11/X11Workspace.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

class WorkspaceProgramsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bin.isValid());
        savedPath = qgetenv("PATH");
        // Only our folder first, then the system's for the scripts' own commands.
        qputenv("PATH", QFile::encodeName(bin.path()) + ":/usr/bin:/bin");
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    // A program that writes its arguments, one a line, to `<name>.ran` beside it.
    void install(const QString& name) {
        test::writeScript(bin.filePath(name), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" +
                                                  bin.filePath(name) + ".ran.tmp\"\nmv \"" +
                                                  bin.filePath(name) + ".ran.tmp\" \"" +
                                                  bin.filePath(name) + ".ran\"\n");
    }
    QString ran(const QString& name) {
        QFile f(bin.filePath(name + ".ran"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir bin;
    QByteArray savedPath;
    X11Workspace workspace;
};

} // namespace

TEST_F(WorkspaceProgramsTest, TheFirstInstalledProgramRunsWithItsArgumentsUntouched) {
    install("second-settings");
    install("third-settings");
    const QString shellWords = "$HOME; touch " + bin.filePath("x");
    EXPECT_TRUE(workspace.startFirstAvailable({{"quorvane-no-such-settings", "sound"},
                                               {"second-settings", "--tab=4", shellWords},
                                               {"third-settings"}}));
    ASSERT_TRUE(test::waitUntil([&] { return !ran("second-settings").isEmpty(); }, 5000));
    EXPECT_EQ(ran("second-settings"), "--tab=4\n" + shellWords + "\n");
    EXPECT_FALSE(QFile::exists(bin.filePath("x")));
    EXPECT_TRUE(ran("third-settings").isEmpty()) << "only the first one found starts";
}

TEST_F(WorkspaceProgramsTest, NoneFoundStartsNothing) {
    EXPECT_FALSE(workspace.startFirstAvailable({{"quorvane-no-such-settings", "sound"}, {}}));
    EXPECT_FALSE(workspace.startFirstAvailable({}));
}
