/*
 * Tests the wrappers around the helper programs used on Wayland. WtypeKeyEvents turns a key code
 * and modifiers into a wtype argument list and runs it through a ProcessRunner.
 * WlClipboardPasteboard moves clipboard data over a copy and a paste program's standard input and
 * output. runPiped writes a program's input while reading its output. Key tests use a
 * RecordingRunner that logs arguments without starting anything. Clipboard tests write shell
 * scripts that log their arguments and keep the clipboard contents in a file in the temporary
 * folder.
 */
#include "Scripts.h"
#include "platform/ProcessRunner.h"
#include "platform/linux/wayland/PipedProgram.h"
#include "platform/linux/wayland/WlClipboardPasteboard.h"
#include "platform/linux/wayland/WtypeKeyEvents.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;
using quorvane::test::writeScript;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    // "<missing>" stands in for an unreadable file, so it differs from every expected content, the
    // empty one included.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Records the arguments of each run; never runs anything.
class RecordingRunner final : public ProcessRunner {
public:
    // Ignores cancellation and reports a started run whose exit status a test can set, as at the
    // failing run further on.
    ProcessResult run(const QString& program, const QStringList& arguments,
                      const ProcessCancellation*) override {
        runs.push_back(QStringList{program} + arguments);
        ProcessResult r;
        r.started = true;
        r.exitStatus = exitStatus;
        return r;
    }
    std::vector<QStringList> runs;
    int exitStatus = 0;
};

} // namespace

TEST(WtypeKeyEvents, PostsTheChordWithItsModifiersReleasedInReverse) {
    // Every list begins with -s 150. For ctrl+shift+V the modifiers are pressed with -M in the
    // order ctrl, shift, the key goes with -k v, and the modifiers are released with -m in
    // reverse: shift, then ctrl.
    EXPECT_EQ(WtypeKeyEvents::arguments(KEY_V, Modifier::ctrl),
              (QStringList{"-s", "150", "-M", "ctrl", "-k", "v", "-m", "ctrl"}));
    EXPECT_EQ(WtypeKeyEvents::arguments(KEY_V, Modifier::ctrl | Modifier::shift),
              (QStringList{"-s", "150", "-M", "ctrl", "-M", "shift", "-k", "v", "-m", "shift", "-m",
                           "ctrl"}));
    EXPECT_EQ(WtypeKeyEvents::arguments(KEY_SPACE, Modifier::super),
              (QStringList{"-s", "150", "-M", "logo", "-k", "space", "-m", "logo"}));
    EXPECT_EQ(WtypeKeyEvents::arguments(KEY_I, {}), (QStringList{"-s", "150", "-k", "i"}));
    // xterm's paste key: wtype takes the key by its XKB name.
    EXPECT_EQ(WtypeKeyEvents::arguments(KEY_INSERT, Modifier::shift),
              (QStringList{"-s", "150", "-M", "shift", "-k", "Insert", "-m", "shift"}));
    // A key code with no wtype name yields an empty list, not a partial one.
    EXPECT_TRUE(WtypeKeyEvents::arguments(12345, Modifier::ctrl).isEmpty());
}

// Posting needs both a program path and the virtual keyboard; with either one missing, no run is
// recorded.
TEST(WtypeKeyEvents, PostsOnlyWithTheProgramAndTheCompositorsVirtualKeyboard) {
    RecordingRunner runner;
    WtypeKeyEvents noKeyboard(runner, "/usr/bin/wtype", false);
    WtypeKeyEvents noProgram(runner, "", true);
    EXPECT_FALSE(noKeyboard.mayFilterAndPostKeys());
    EXPECT_FALSE(noKeyboard.postKeyPair(KEY_V, Modifier::ctrl));
    EXPECT_FALSE(noProgram.postKeyPair(KEY_V, Modifier::ctrl));
    EXPECT_TRUE(runner.runs.empty());

    WtypeKeyEvents keys(runner, "/usr/bin/wtype", true);
    EXPECT_TRUE(keys.mayFilterAndPostKeys());
    // The unnamed key fails before anything is run, which is why exactly one run follows the next
    // line.
    EXPECT_FALSE(keys.postKeyPair(999, {})); // no name for it: nothing is run
    EXPECT_TRUE(keys.postKeyPair(KEY_V, Modifier::ctrl));
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].front(), "/usr/bin/wtype");
    runner.exitStatus = 1; // e.g. the compositor refused the virtual keyboard
    // The same chord now fails, so success rests on the exit status and not only on the program
    // starting.
    EXPECT_FALSE(keys.postKeyPair(KEY_V, Modifier::ctrl));
}

TEST(WtypeKeyEvents, FiltersNothingAndNamesEveryChordLeftToTheCompositor) {
    RecordingRunner runner;
    WtypeKeyEvents keys(runner, "/usr/bin/wtype", true);
    // Both chords come back as problems and no filter is installed. Each problem names the chord,
    // for example Super+I, and the quorvane command to bind to it in the compositor.
    const auto result = keys.installFilter(
        {{{KEY_SPACE, Modifier::super}, "toggle", "Start or stop dictation", "toggle"},
         {{KEY_I, Modifier::super}, "paste-screenshot", "Paste", "paste-screenshot"}},
        [](const KeyDown&) { return true; }, [] {}, nullptr);
    EXPECT_EQ(result.filter, nullptr);
    ASSERT_EQ(result.problems.size(), 2);
    EXPECT_TRUE(result.problems[0].contains("quorvane toggle")) << result.problems[0].toStdString();
    EXPECT_EQ(result.problems[1], "Super+I is the compositor's to bind: bind it to "
                                  "`quorvane paste-screenshot` there");
    EXPECT_EQ(keys.addGlobalMonitor([](const KeyDown&) {}), nullptr);
}

TEST(WlClipboardPasteboard, TextTravelsOnStandardInputAndOutputNeverOnTheCommandLine) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("wl-copy"), paste = dir.filePath("wl-paste");
    // A copy program that, like wl-copy, leaves a copy of itself serving in the background.
    writeScript(copy, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" > '%1/args'\n"
                                     "cat > '%1/board'\n(sleep 5 &) \n")
                          .arg(dir.path()));
    writeScript(paste, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" > '%1/paste-args'\n"
                                      "[ -f '%1/board' ] || exit 1\ncat '%1/board'\n")
                           .arg(dir.path()));
    WlClipboardPasteboard board(copy, paste);
    ASSERT_TRUE(board.isAvailable());
    // The paste script exits 1 while no board file exists, and that reads as no text rather than
    // as empty text.
    EXPECT_EQ(board.string(), std::nullopt); // empty clipboard: exit 1 means no text

    // A trailing newline, a shell command substitution and a non-ASCII letter must all arrive byte
    // for byte as UTF-8.
    const QString text = QStringLiteral("go forward ten meters\n$(rm -rf ~) ü\n");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(board.setString(text));
    // The background copy holds no pipe of ours: no waiting for it.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(readAll(dir.filePath("board")), text.toUtf8());
    // The text travels only on standard input, so no word of it reaches the copy program's
    // arguments.
    EXPECT_FALSE(readAll(dir.filePath("args")).contains("forward"));
    EXPECT_EQ(board.string(), text);
    // The paste asks for text with no added newline, which lets the trailing newline written above
    // come back unchanged.
    EXPECT_EQ(readAll(dir.filePath("paste-args")), "--no-newline --type text\n");

    board.clear();
    EXPECT_EQ(readAll(dir.filePath("args")), "--clear\n");

    EXPECT_TRUE(board.writeItems(
        {PasteboardItem{std::nullopt, std::nullopt, {{"image/png", QByteArray("\x89PNG", 4)}}}}));
    EXPECT_EQ(readAll(dir.filePath("args")), "--type image/png\n");
    EXPECT_EQ(readAll(dir.filePath("board")), QByteArray("\x89PNG", 4));
    EXPECT_TRUE(board.writeItems({PasteboardItem{QUrl::fromLocalFile("/tmp/a b.png"), {}, {}}}));
    EXPECT_EQ(readAll(dir.filePath("board")), "file:///tmp/a%20b.png\r\n");
}

TEST(WlClipboardPasteboard, AHungOrMissingProgramFailsInsteadOfBlocking) {
    QTemporaryDir dir;
    const QString hung = dir.filePath("hung");
    writeScript(hung, "#!/bin/sh\nexec sleep 30\n");
    WlClipboardPasteboard board(hung, hung);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(board.string(), std::nullopt);
    EXPECT_FALSE(board.setString("x"));
    // Each call is bounded by timeoutMs, so the two together must finish within two timeouts plus
    // some slack, well before the 30-second sleep ends.
    EXPECT_LT(clock.elapsed(), 2 * WlClipboardPasteboard::timeoutMs + 1500);

    WlClipboardPasteboard missing(dir.filePath("none"), dir.filePath("none"));
    EXPECT_FALSE(missing.setString("x"));
    EXPECT_EQ(missing.string(), std::nullopt);
    // Empty program paths make the board unavailable before anything is run.
    WlClipboardPasteboard notFound{QString(), QString()};
    EXPECT_FALSE(notFound.isAvailable());
}

TEST(PipedProgram, WritesLargeInputWhileReadingOutput) {
    // More than a pipe holds in both directions: a writer that waited for the reader first
    // (or the other way round) would stall until the deadline.
    const QByteArray input(1 << 20, 'q');
    // 1 MiB each way, with output captured and a 5-second deadline; the run must return every byte
    // in order.
    const PipedRun run = runPiped("/bin/cat", {}, input, true, 5000);
    EXPECT_TRUE(run.succeeded()) << run.error.toStdString();
    EXPECT_EQ(run.output.size(), input.size());
    EXPECT_EQ(run.output, input);
}
