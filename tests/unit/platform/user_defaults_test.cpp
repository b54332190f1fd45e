/*
 * Tests SettingsUserDefaults, a store of typed values in an INI-style file at a given path. Values
 * written with setBool and setString read back through a new instance opened on the same file. A
 * stored value whose form does not match the requested type reads as nullopt rather than being
 * converted. When the file cannot be parsed or written, the setters return false and the file's
 * bytes stay exactly as they were. Each test keeps its file inside its own QTemporaryDir.
 */
#include "platform/linux/SettingsUserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

TEST(SettingsUserDefaults, TypedReadsSurviveARestart) {
    QTemporaryDir dir;
    // The Quorvane subfolder does not exist yet inside the temporary folder.
    const QString file = dir.path() + "/Quorvane/Quorvane.conf";
    {
        SettingsUserDefaults defaults(file);
        defaults.setBool("onboardingComplete", true);
        defaults.setBool("launchAtLogin", false);
        defaults.setString("selectedSTTModelID", "whisper-base-en-q5");
        EXPECT_EQ(defaults.boolForKey("onboardingComplete"), true);
        EXPECT_EQ(defaults.stringForKey("selectedSTTModelID"), "whisper-base-en-q5");
    }
    // The first instance is gone by now, and the file exists under the folder it had to create.
    ASSERT_TRUE(QFile::exists(file));
    SettingsUserDefaults reread(file);
    // Each case gives what each typed getter must return: the getter of the other type gets
    // nullopt, and both get nullopt for "missing".
    struct Case {
        const char* key;
        std::optional<bool> asBool;
        std::optional<QString> asString;
    } cases[] = {
        {"onboardingComplete", true, std::nullopt},
        {"launchAtLogin", false, std::nullopt},
        {"selectedSTTModelID", std::nullopt, QString("whisper-base-en-q5")},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reread.boolForKey(c.key), c.asBool) << c.key;
        EXPECT_EQ(reread.stringForKey(c.key), c.asString) << c.key;
    }
    reread.remove("launchAtLogin");
    // After remove, a key that held false reads as absent, not as false.
    EXPECT_EQ(reread.boolForKey("launchAtLogin"), std::nullopt);
}

TEST(SettingsUserDefaults, HandEditedValuesOfAnotherTypeReadAsAbsent) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/Quorvane.conf";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // yes is not a boolean, the text true reads as a boolean but not as a string, and 1, 2 is read
    // as neither.
    f.write("[General]\nonboardingComplete=yes\nselectedSTTModelID=true\nlaunchAtLogin=1, 2\n");
    f.close();
    SettingsUserDefaults defaults(file);
    EXPECT_EQ(defaults.boolForKey("onboardingComplete"), std::nullopt);
    EXPECT_EQ(defaults.stringForKey("selectedSTTModelID"), std::nullopt);
    EXPECT_EQ(defaults.boolForKey("selectedSTTModelID"), true);
    EXPECT_EQ(defaults.stringForKey("launchAtLogin"), std::nullopt); // a list
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), std::nullopt);
}

TEST(SettingsUserDefaults, OneAndZeroWrittenByHandAreBooleans) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/Quorvane.conf";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only 0 and 1 count as booleans; 2 reads as absent, and a 0 read as a string is absent too.
    f.write("[General]\nlaunchAtLogin=0\nonboardingComplete=1\nlaunchAtLoginDefaultApplied=2\n");
    f.close();
    SettingsUserDefaults defaults(file);
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), false);
    EXPECT_EQ(defaults.boolForKey("onboardingComplete"), true);
    EXPECT_EQ(defaults.boolForKey("launchAtLoginDefaultApplied"), std::nullopt);
    EXPECT_EQ(defaults.stringForKey("launchAtLogin"), std::nullopt);
}

TEST(SettingsUserDefaults, AFileThatCannotBeParsedOrWrittenIsLeftAsItIs) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/Quorvane.conf";
    // A section header with no closing bracket and a line with no equals sign make the file
    // unparseable.
    const QByteArray content = "[General\nselectedSTTModelID=whisper-base-en-q5\nmy notes\n";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    {
        SettingsUserDefaults defaults(file);
        EXPECT_FALSE(defaults.setString("selectedSTTModelID", "apple-en-US-server"));
        EXPECT_FALSE(defaults.setBool("launchAtLogin", true));
        // remove returns nothing to check, so only the unchanged bytes below show that it wrote
        // nothing.
        defaults.remove("selectedSTTModelID");
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
    f.close();

    // No folder can be created under /proc, so the write fails.
    SettingsUserDefaults unwritable("/proc/forbidden/Quorvane.conf");
    EXPECT_FALSE(unwritable.setString("selectedSTTModelID", "apple-en-US-server"));

    // A new file in the writable temporary folder succeeds, so the failures above come from their
    // files.
    SettingsUserDefaults fine(dir.path() + "/Other.conf");
    EXPECT_TRUE(fine.setString("selectedSTTModelID", "apple-en-US-server"));
}

// A file whose section headers read but whose lines do not: what the program read first
// must not let a later save write over it (a fuzzed settings file lost its lines so).
TEST(SettingsUserDefaults, AFileWithUnreadableLinesIsLeftAsItIsAfterReads) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/Quorvane.conf";
    // Brackets nested inside a header and lines without an equals sign, none of which yields a
    // key.
    const QByteArray content = "[Gene[General]ral\nselectedSTT\nselecteM";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    {
        SettingsUserDefaults defaults(file);
        EXPECT_EQ(defaults.stringForKey("selectedSTTModelID"), std::nullopt);
        EXPECT_EQ(defaults.boolForKey("launchAtLogin"), std::nullopt);
        EXPECT_FALSE(defaults.setBool("launchAtLogin", true));
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
}
