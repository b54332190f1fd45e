// Parakeet and Voxtral downloads through stand-in programs that record their argument lists,
// run by the real process runner: exact arguments, a folder name with a quote, a backslash
// and a line break reaching Python unchanged, the program's own folder beside the model's,
// and failures and cancels that remove only that folder, never what a link points to.
#include "FakeDownloader.h"
#include "FakePaths.h"
#include "Scripts.h"
#include "WaitUntil.h"
#include "downloads/ModelDownloadManager.h"
#include "models/ModelPreferences.h"
#include "models/ModelRuntimes.h"
#include "models/ModelStorage.h"
#include "platform/linux/posix/PosixProcessRunner.h"
#include "platform/linux/qt/QtMainQueue.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Reads a record written by printf '%s\0', one NUL-terminated argument per entry. An empty file
// yields an empty list. A file that cannot be opened yields one placeholder entry, so comparisons
// fail with a readable value.
QStringList readArguments(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {"(no record)"};
    QStringList args;
    for (const QByteArray& a : f.readAll().split('\0'))
        args << QString::fromUtf8(a);
    args.removeLast(); // after the last terminator
    return args;
}

class ExternalDownloadTest : public testing::Test {
protected:
    ExternalDownloadTest() {
        // Everything the program writes lives under a folder whose name Python must get back
        // exactly.
        paths.applicationSupport = paths.root() + "/it's a \\ folder\nwith a line break";
        paths.home = paths.root() + "/home";
        storage = std::make_unique<ModelStorage>(paths, nullptr);
        manager = std::make_unique<ModelDownloadManager>(queue, downloader, runner, *storage);
        // outcome stays empty until a download finishes, which lets the cancel and quit tests
        // check that no result was ever reported.
        manager->onFinished = [this](bool ok) { outcome = ok; };
        record = paths.root() + "/arguments";
    }

    // Precondition: the id is in the catalog, since the optional is dereferenced directly.
    STTModel catalog(const char* id) { return *ModelPreferences::modelFor(id); }
    QString folder(const STTModel& m) { return *m.localModelURL(*storage); }
    QStringList modelsFolder() const {
        // Hidden and system entries are listed too, so a leftover hidden download folder shows up
        // in comparisons.
        return QDir(storage->modelsDirectory())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // True when `path` is a download's own folder: hidden, beside the models.
    bool isPartialFolder(const QString& path) const {
        // Compares the parent path as a string, so it must be spelled exactly as modelsDirectory()
        // gives it.
        return QFileInfo(path).absolutePath() == storage->modelsDirectory() &&
               QFileInfo(path).fileName().startsWith(".quorvane-download-");
    }
    // Resets outcome, starts, waits up to 20 s for onFinished and returns the status message, or
    // "(none)" when there is none.
    QString download(const STTModel& m) {
        outcome.reset();
        EXPECT_TRUE(manager->start(m));
        EXPECT_TRUE(test::waitUntil([this] { return outcome.has_value(); }, 20000));
        return manager->statusMessage().value_or("(none)");
    }
    // A parakeet that records its arguments, writes `files` into --model-dir and exits.
    void installParakeet(const QString& files, int status = 0) {
        // The script writes each argument NUL-terminated into record, creates an empty file for
        // each name in files inside $3 (the value after --model-dir), and exits with status; the
        // shell splits files on spaces.
        test::writeScript(paths.home + "/.local/bin/parakeet",
                          "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record + "'\nfor f in " + files +
                              "; do : > \"$3/$f\"; done\nexit " + QString::number(status) + "\n");
    }

    test::FakePaths paths;
    QtMainQueue queue;
    test::FakeDownloader downloader;
    PosixProcessRunner runner;
    std::unique_ptr<ModelStorage> storage;
    std::unique_ptr<ModelDownloadManager> manager;
    std::optional<bool> outcome;
    QString record;
};

TEST_F(ExternalDownloadTest, ParakeetGetsItsFolderAndFp16OnlyForTheFp16Model) {
    const STTModel fp16 = catalog("parakeet-tdt-0.6b-v3-fp16");
    installParakeet("vocab.txt config.json encoder-model.fp16.onnx decoder_joint-model.fp16.onnx");
    EXPECT_EQ(download(fp16), "Parakeet FP16 downloaded and verified.");
    EXPECT_EQ(outcome, true);
    QStringList args = readArguments(record);
    ASSERT_EQ(args.size(), 4);
    // The download folder's name is not fixed, so only its place and prefix are checked before it
    // is replaced by a placeholder.
    EXPECT_TRUE(isPartialFolder(args[2])) << args[2].toStdString();
    args[2] = "(own folder)";
    EXPECT_EQ(args, (QStringList{"download", "--model-dir", "(own folder)", "--fp16"}));
    EXPECT_TRUE(ParakeetRuntime::modelExists(*storage, fp16));

    const STTModel int8 = catalog("parakeet-tdt-0.6b-v3-int8");
    installParakeet("vocab.txt config.json encoder-model.int8.onnx decoder_joint-model.int8.onnx");
    EXPECT_EQ(download(int8), "Parakeet INT8 downloaded and verified.");
    args = readArguments(record);
    // Without the fp16 flag the int8 call has three arguments.
    ASSERT_EQ(args.size(), 3);
    EXPECT_TRUE(isPartialFolder(args[2])) << args[2].toStdString();
    EXPECT_EQ(args.mid(0, 2), (QStringList{"download", "--model-dir"}));
    EXPECT_TRUE(ParakeetRuntime::modelExists(*storage, int8));
    // After both downloads only the two final folders remain: each download's own folder was moved
    // into place or removed.
    QStringList expected{QFileInfo(folder(fp16)).fileName(), QFileInfo(folder(int8)).fileName()};
    expected.sort();
    EXPECT_EQ(modelsFolder(), expected) << "nothing else is left in the models folder";
}

TEST_F(ExternalDownloadTest, AParakeetThatFailsOrLeavesFilesOutLosesItsFolder) {
    const STTModel int8 = catalog("parakeet-tdt-0.6b-v3-int8");
    // Exit 0, but config.json is missing.
    installParakeet("vocab.txt encoder-model.int8.onnx decoder_joint-model.int8.onnx");
    EXPECT_EQ(download(int8), "Parakeet download failed.");
    EXPECT_EQ(outcome, false);
    EXPECT_FALSE(QFileInfo::exists(folder(int8)));

    // All files present but exit status 3: still a failure.
    installParakeet("vocab.txt config.json encoder-model.int8.onnx decoder_joint-model.int8.onnx",
                    3);
    EXPECT_EQ(download(int8), "Parakeet download failed.");
    EXPECT_FALSE(QFileInfo::exists(folder(int8)));
    // Nothing is left, not even the hidden download folder.
    EXPECT_TRUE(modelsFolder().isEmpty()) << modelsFolder().join(' ').toStdString();
}

// The models folder entry is a link to the user's other disk, or a plain folder the user
// keeps working: a failed or cancelled download (whose program even made a link of its own to
// the user's files) leaves both, and everything they hold, as they were.
TEST_F(ExternalDownloadTest, AFailedOrCancelledDownloadLeavesWhatIsUnderTheModelsNameAlone) {
    const STTModel int8 = catalog("parakeet-tdt-0.6b-v3-int8");
    ASSERT_TRUE(storage->ensureModelsDirectory());
    const QString otherDisk = paths.root() + "/other disk/parakeet";
    ASSERT_TRUE(QDir().mkpath(otherDisk));
    const QStringList userFiles{"vocab.txt", "config.json", "notes.txt"};
    for (const QString& name : userFiles) {
        QFile f(otherDisk + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's " + name.toUtf8());
    }
    // The models name becomes a symbolic link to a folder outside the models directory.
    ASSERT_TRUE(QFile::link(otherDisk, folder(int8)));
    const QString pidFile = paths.root() + "/pid";
    // Checks that the entry is still a link, the target holds exactly the user's three files, and
    // the models folder holds only that entry.
    auto untouched = [&] {
        EXPECT_TRUE(QFileInfo(folder(int8)).isSymLink());
        QStringList files = QDir(otherDisk).entryList(QDir::Files);
        files.sort();
        QStringList expected = userFiles;
        expected.sort();
        EXPECT_EQ(files, expected);
        EXPECT_EQ(modelsFolder(), QStringList{QFileInfo(folder(int8)).fileName()});
    };

    // Fails after filling its folder and linking to the user's files from it.
    test::writeScript(paths.home + "/.local/bin/parakeet",
                      "#!/bin/sh\n: > \"$3/vocab.txt\"\nln -s '" + otherDisk +
                          "' \"$3/cache\"\nexit 3\n");
    // The failing script made a "cache" link to the user's folder inside its own folder, so
    // cleanup must remove links without following them.
    EXPECT_EQ(download(int8), "Parakeet download failed.");
    untouched();

    // Cancelled while it runs.
    test::writeScript(paths.home + "/.local/bin/parakeet",
                      "#!/bin/sh\nln -s '" + otherDisk + "' \"$3/cache\"\n: > \"$3/vocab.txt\"\n" +
                          "echo $$ > '" + pidFile + "'\nsleep 30\n");
    // start() is called directly, not through download(), because this run must be cancelled
    // rather than waited for.
    outcome.reset();
    ASSERT_TRUE(manager->start(int8));
    QFile f(pidFile);
    // The pid is written after the link and vocab.txt, so once it appears both exist.
    ASSERT_TRUE(test::waitUntil([&] { return f.size() > 0; }));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const long long pid = f.readAll().trimmed().toLongLong();
    manager->cancel();
    EXPECT_TRUE(test::waitUntil([&] { return test::processEnded(pid); }, 5000));
    // A cancelled download reports no result.
    EXPECT_FALSE(outcome.has_value());
    untouched();

    // A plain folder with a working model and the user's notes, and a re-download that fails.
    ASSERT_TRUE(QFile::remove(folder(int8)));
    // QFile::remove removed the link itself, so a plain folder can take the same name.
    ASSERT_TRUE(QDir().mkpath(folder(int8)));
    const QStringList working{"vocab.txt", "config.json", "encoder-model.int8.onnx",
                              "decoder_joint-model.int8.onnx", "notes.txt"};
    for (const QString& name : working) {
        QFile w(folder(int8) + "/" + name);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        w.write("kept");
    }
    // The re-download writes two files into its own folder and exits 1; the existing model files
    // and notes must come through unchanged.
    installParakeet("vocab.txt config.json", 1);
    EXPECT_EQ(download(int8), "Parakeet download failed.");
    QStringList kept = QDir(folder(int8)).entryList(QDir::Files);
    kept.sort();
    QStringList expectedKept = working;
    expectedKept.sort();
    EXPECT_EQ(kept, expectedKept);
    EXPECT_TRUE(ParakeetRuntime::modelExists(*storage, int8));
    EXPECT_EQ(modelsFolder(), QStringList{QFileInfo(folder(int8)).fileName()});
}

TEST_F(ExternalDownloadTest, MissingDownloadersGiveTheirInstallHints) {
    EXPECT_EQ(download(catalog("parakeet-tdt-0.6b-v3-int8")), ParakeetRuntime::installHint());
    EXPECT_EQ(download(catalog("voxtral-mini-realtime-6bit")),
              "Install Voxtral MLX locally with uv: uv tool install voxmlx (Debian 12: sudo apt "
              "install pipx, then pipx install uv)");
    // The missing program leaves nothing behind under Voxtral's name in the models folder.
    EXPECT_FALSE(QFileInfo::exists(storage->pathInModels("voxtral-mini-4b-realtime-6bit")));
}

TEST_F(ExternalDownloadTest, VoxtralRunsTheHubClientWithTheFolderPythonSees) {
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        GTEST_SKIP() << "needs Debian's /usr/bin/python3";
    const STTModel voxtral = catalog("voxtral-mini-realtime-6bit");
    // A hub client that writes down what it was asked for and fills the folder.
    const QString fakeHub = paths.root() + "/pylib/huggingface_hub";
    const QString seen = paths.root() + "/seen";
    QDir().mkpath(fakeHub);
    QFile module(fakeHub + "/__init__.py");
    ASSERT_TRUE(module.open(QIODevice::WriteOnly));
    module.write("import os\n"
                 "def snapshot_download(repo_id, local_dir, local_dir_use_symlinks):\n"
                 "    with open(" +
                 ("'" + seen + "'").toUtf8() +
                 ", 'wb') as f:\n"
                 "        f.write(os.fsencode(repo_id + '\\0' + local_dir + '\\0' +\n"
                 "                            repr(local_dir_use_symlinks)))\n"
                 "    open(os.path.join(local_dir, 'config.json'), 'w').close()\n");
    module.close();
    test::writeScript(paths.home + "/.local/bin/uv",
                      "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record +
                          "'\n[ \"$1|$2|$3|$4|$5\" = 'run|--with|huggingface-hub|python|-c' ] "
                          "|| exit 9\nPYTHONPATH='" +
                          paths.root() + "/pylib' exec /usr/bin/python3 -c \"$6\"\n");

    EXPECT_EQ(download(voxtral), "Voxtral 6-bit downloaded.");
    EXPECT_EQ(outcome, true);
    const QStringList args = readArguments(record);
    // Five fixed arguments plus the script passed to -c.
    ASSERT_EQ(args.size(), 6);
    // The folder's name holds a line break, yet the script carries no raw newline, so the name
    // must reach Python in some escaped form.
    EXPECT_FALSE(args[5].contains('\n')); // one line
    QFile f(seen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting on NUL gives the three recorded fields.
    const QStringList asked = QString::fromUtf8(f.readAll()).split(QChar(0));
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], "mlx-community/Voxtral-Mini-4B-Realtime-6bit");
    // Python got the folder's name back exactly: it wrote config.json there.
    EXPECT_TRUE(isPartialFolder(asked[1])) << asked[1].toStdString();
    // repr(False) is "False": the download was asked not to use symlinks.
    EXPECT_EQ(asked[2], "False");
    EXPECT_TRUE(VoxtralRuntime::modelExists(*storage, voxtral));
}

TEST_F(ExternalDownloadTest, AFailedVoxtralDownloadLosesItsFolder) {
    // uv writes a file in its working directory and exits 1; the download's folder must not
    // survive.
    test::writeScript(paths.home + "/.local/bin/uv", "#!/bin/sh\n: > \"$PWD/ignored\"; exit 1\n");
    const STTModel voxtral = catalog("voxtral-mini-realtime-6bit");
    EXPECT_EQ(download(voxtral), "Voxtral download failed.");
    EXPECT_FALSE(QFileInfo::exists(folder(voxtral)));
}

// Destroying the manager mid-download must end the program, remove its folder and never call
// onFinished.
TEST_F(ExternalDownloadTest, QuittingDuringADownloadEndsTheProgramAndLeavesNothing) {
    const QString pidFile = paths.root() + "/pid";
    test::writeScript(paths.home + "/.local/bin/parakeet",
                      "#!/bin/sh\n: > \"$3/vocab.txt\"\necho $$ > '" + pidFile + "'\nsleep 30\n");
    const STTModel int8 = catalog("parakeet-tdt-0.6b-v3-int8");
    ASSERT_TRUE(manager->start(int8));
    // Progress already reads 0.12 right after start, before the program has written anything.
    EXPECT_DOUBLE_EQ(manager->downloadProgress(), 0.12);
    QFile f(pidFile);
    ASSERT_TRUE(test::waitUntil([&] { return f.size() > 0; }));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const long long pid = f.readAll().trimmed().toLongLong();
    // Destroying the manager is the quit.
    manager.reset();
    EXPECT_TRUE(test::waitUntil([&] { return test::processEnded(pid); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(folder(int8)));
    EXPECT_FALSE(outcome.has_value());
    EXPECT_TRUE(modelsFolder().isEmpty()) << modelsFolder().join(' ').toStdString();
}

} // namespace
