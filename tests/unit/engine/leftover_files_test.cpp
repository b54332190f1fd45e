/*
 * Checks that removeLeftoverPrivateFiles deletes from a folder only regular files whose names
 * follow the exact patterns the engine creates, and that it returns their names. The names are a
 * fixed prefix, an uppercase UUID and a known extension. The test fills a temporary folder with
 * matching names, near-miss names, a symbolic link and a subfolder, then runs the cleanup. It
 * compares the returned list and the folder's remaining entries after sorting both, so no order is
 * assumed. A second call on the same folder and a call with an empty path must both return an
 * empty list.
 */
#include "engine/LeftoverFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

TEST(LeftoverFiles, RemovesOnlyOurOwnPrivateFilesFromEarlierRuns) {
    QTemporaryDir dir;
    const QString uuid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    const QStringList ours = {
        "quorvane_local_" + uuid + ".caf",
        "quorvane_local_" + uuid + ".wav",
        "quorvane_model_test_" + uuid + ".wav",
        "quorvane_model_test_" + uuid + ".speech.wav",
    };
    // Each near miss must survive. The lock and socket names lack the pattern entirely, and each
    // other name differs from an accepted name in one respect: a lowercase UUID, an extra suffix,
    // a non-UUID middle, an extra prefix or a doubled .speech part.
    const QStringList others = {
        "quorvane.lock",                                      // the instance's lock
        "quorvane.sock",                                      // and socket
        "quorvane_local_" + uuid.toLower() + ".caf",          // not a name we make
        "quorvane_local_" + uuid + ".caf.part",               //
        "quorvane_local_notes.caf",                           //
        "my_quorvane_local_" + uuid + ".caf",                 //
        "quorvane_model_test_" + uuid + ".speech.speech.wav", //
    };
    for (const QString& name : ours + others) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A link with our name, to a file elsewhere, is neither followed nor removed.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("precious.caf");
    QFile(target).open(QIODevice::WriteOnly);
    // Replacing every '0' with '1' keeps the UUID uppercase hex, so the link's name fully matches
    // the pattern and only its being a link keeps it.
    const QString link = "quorvane_local_" + QString(uuid).replace('0', '1') + ".caf";
    ASSERT_TRUE(QFile::link(target, dir.filePath(link)));
    // A folder with our name stays too.
    const QString folder = "quorvane_local_" + QString(uuid).replace('0', '2') + ".wav";
    ASSERT_TRUE(QDir(dir.path()).mkdir(folder));

    QStringList removed = removeLeftoverPrivateFiles(dir.path());
    removed.sort();
    QStringList expected = ours;
    expected.sort();
    EXPECT_EQ(removed, expected);
    // System makes the listing include broken symbolic links too, so a link left dangling would
    // still be counted.
    QStringList left =
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    left.sort();
    QStringList kept = others + QStringList{link, folder};
    kept.sort();
    EXPECT_EQ(left, kept);
    // The link's target in the other folder must still exist after the cleanup.
    EXPECT_TRUE(QFile::exists(target));

    EXPECT_EQ(removeLeftoverPrivateFiles(dir.path()), QStringList()); // nothing more
    EXPECT_EQ(removeLeftoverPrivateFiles(QString()), QStringList());  // no private folder
}
