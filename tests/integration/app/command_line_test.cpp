// Runs the real program the way a user would, in a fresh home folder.
#include "models/ModelRuntimes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Holds the exit code plus the captured stdout and stderr, decoded as UTF-8.
struct Outcome {
    int status;
    QString out, err;
};

class CommandLineTest : public testing::Test {
protected:
    // Starts the built program with the system environment plus extra. HOME is then pointed at the
    // temporary folder, and the XDG, display and platform variables are removed, so configuration
    // and data fall under the fresh home and no desktop session is seen. extra is applied first,
    // so it cannot override these settings.
    Outcome run(const QStringList& args, const QProcessEnvironment& extra = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : extra.keys())
            env.insert(name, extra.value(name));
        env.insert("HOME", home.path());
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_DATA_HOME");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        // Resources are looked up in a folder under the temporary home, which this test does not
        // create.
        env.insert("QUORVANE_RESOURCE_DIR", home.path() + "/resources");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVANE_PATH), args);
        // A run that takes longer than 20 s fails this expectation, but the function still returns
        // whatever output was read.
        EXPECT_TRUE(p.waitForFinished(20000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // The models folder the program is expected to use under the fresh home once XDG_DATA_HOME is
    // removed.
    QString models() const { return home.path() + "/.local/share/Quorvane/Models"; }

    // Each test gets a new, empty temporary folder, and QTemporaryDir removes it when the test
    // ends.
    QTemporaryDir home;
};

} // namespace

TEST_F(CommandLineTest, ModelsListsTheCatalogAndTracksTheModelsFolder) {
    Outcome r = run({"models"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // There is one line per catalogue entry, with tab-separated fields: id, status, size and name.
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines.first(),
              "apple-en-US-ondevice\tReady\tbuilt-in\tBuilt-in Speech English (US) - On-Device");
    EXPECT_EQ(
        lines[2],
        "apple-en-GB-ondevice\tUnavailable\tbuilt-in\tBuilt-in Speech English (UK) - On-Device");
    EXPECT_EQ(lines[11], "whisper-tiny-en-q5\tDownload\t32 MB\tWhisper Tiny English Q5_1");
    EXPECT_EQ(lines[19], "parakeet-tdt-0.6b-v3-int8\tDownload\t670 MB\tParakeet TDT 0.6B V3 INT8");

    // This adds an empty parakeet folder and a whisper file of 32,166,155 bytes. The whisper size
    // then reads 32.2 MB (bytes divided by 1,000,000 and rounded), and the empty folder reads Zero
    // KB while its status stays Download.
    QDir().mkpath(models() + "/parakeet-tdt-0.6b-v3-int8");
    QFile f(models() + "/ggml-tiny.en-q5_1.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(32166155, 'x'));
    f.close();
    r = run({"models"});
    lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 22);
    // whisper.cpp built in: a downloaded whisper model is ready with nothing installed.
    EXPECT_EQ(lines[11], QString("whisper-tiny-en-q5\t") +
                             (quorvane::WhisperRuntime::isBuiltIn() ? "Ready" : "Needs runtime") +
                             "\t32.2 MB\tWhisper Tiny English Q5_1");
    EXPECT_EQ(lines[19], "parakeet-tdt-0.6b-v3-int8\tDownload\tZero KB\tParakeet TDT 0.6B V3 INT8");
}

TEST_F(CommandLineTest, SelectStoresOnlyModelsThatCanRun) {
    const QString conf = home.path() + "/.config/Quorvane/Quorvane.conf";
    // An unknown id exits with 1 and prints an exact message on stderr.
    Outcome unknown = run({"select", "whisper-nope"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Unknown model: whisper-nope\n");

    Outcome notReady = run({"select", "whisper-base-en-q5"});
    EXPECT_EQ(notReady.status, 1);
    EXPECT_TRUE(notReady.err.startsWith("Download")) << notReady.err.toStdString();
    // A model that is not ready leaves no configuration file at all.
    EXPECT_FALSE(QFile::exists(conf));

    Outcome ok = run({"select", "apple-en-US-server"});
    EXPECT_EQ(ok.status, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, "Model: Built-in EN-US Server\n");
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("selectedSTTModelID=apple-en-US-server"));

    // A missing argument and an unknown command are usage errors, and both exit with 2.
    EXPECT_EQ(run({"select"}).status, 2);
    EXPECT_EQ(run({"frobnicate"}).status, 2);
}

TEST_F(CommandLineTest, TheAppWithoutADesktopSessionSaysSo) {
    // run removes DISPLAY and WAYLAND_DISPLAY, so starting the app with no command must fail with
    // exit 1 and this message.
    const Outcome app = run({});
    EXPECT_EQ(app.status, 1);
    EXPECT_EQ(app.err,
              "Quorvane needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
}

// The commands that only ask the running program or only print are answered by the
// `quorvane` command alone: the dynamic loader (LD_DEBUG) loads no library of the program, of
// Qt or of the desktop. The others load the command-line library, which needs no window
// system and no sound server.
TEST_F(CommandLineTest, AskingAndPrintingLoadsNothingButTheCommand) {
    QProcessEnvironment loader;
    // LD_DEBUG=files makes the dynamic loader report each library it opens on stderr. loaded looks
    // for each heavy name there, either after "file=" or after a slash.
    loader.insert("LD_DEBUG", "files");
    const QStringList heavy{"quorvane-commands.so", "quorvane-app.so", "libQt6", "libpulse",
                            "libpocketsphinx",      "libwayland",      "libX11"};
    const auto loaded = [&](const QString& err) {
        QStringList found;
        for (const QString& name : heavy)
            if (err.contains("file=" + name) || err.contains("/" + name))
                found << name;
        return found;
    };
    struct Row {
        QStringList args;
        int status;
        QString said;
    } rows[] = {
        {{"--version"}, 0, "quorvane "},
        {{"--help"}, 0, "Usage:"},
        {{"toggle"}, 1, "Quorvane is not running."},
        {{"paste-screenshot"}, 1, "Quorvane is not running."},
    };
    // --version and --help print and exit with 0; toggle and paste-screenshot exit with 1 because
    // nothing is running in the fresh home.
    for (const Row& row : rows) {
        const Outcome r = run(row.args, loader);
        EXPECT_EQ(r.status, row.status) << row.args.join(' ').toStdString();
        EXPECT_TRUE((r.out + r.err).contains(row.said)) << row.args.join(' ').toStdString();
        EXPECT_EQ(loaded(r.err), QStringList()) << row.args.join(' ').toStdString();
    }

    const Outcome models = run({"models"}, loader);
    EXPECT_EQ(models.status, 0);
    const QStringList used = loaded(models.err);
    EXPECT_TRUE(used.contains("quorvane-commands.so")) << used.join(' ').toStdString();
    // models must load the command-line library. Only Qt's Gui and Widgets libraries are checked
    // here, not libQt6 as a whole, so Qt's other libraries may load.
    for (const char* unwanted :
         {"quorvane-app.so", "libQt6Gui", "libQt6Widgets", "libpulse", "libwayland", "libX11"})
        EXPECT_FALSE(models.err.contains(QString("/") + unwanted) ||
                     models.err.contains(QString("file=") + unwanted))
            << unwanted;
}
