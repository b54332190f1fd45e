// The screenshot coordination on the doubles: the hotkey guard, the refusal during a
// dictation, the paste's steps on virtual time, "Pasteboard failed", our own window in front,
// and paste-screenshot from another copy. The screenshots are real files; the scan runs on
// its own thread and posts to the virtual-time queue.
#include "FakeAppServices.h"
#include "app/AppDelegate.h"
#include "mainwindow/MainWindowController.h"
#include "pill/HistoryWindowController.h"
#include "pill/ImagePreviewPanel.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "platform/KeyEvents.h"
#include "screenshots/RecentImagePickerWindowController.h"
#include "screenshots/RecentImageThumbnailView.h"
#include "settings/ModelSettingsWindowController.h"
#include "ui/FloatingPanel.h"
#include "ui/MainButton.h"
#include "ui/TextLabel.h"

#include "pill/HistoryButton.h"
#include "pill/ScreenshotButton.h"
#include "pill/SettingsButton.h"
#include "widgets/UserPointer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

using namespace quorvane;

namespace {

class ScreenshotCoordination : public testing::Test, protected test::FakeAppServices {
protected:
    ScreenshotCoordination() {
        workspace.frontmost = RunningApplication{4242, "chat", "Chat", 77};
        paths.desktop = paths.root() + "/Desktop";
        paths.screenshots = paths.root() + "/Pictures/Screenshots";
        QDir().mkpath(paths.desktop);
        QDir().mkpath(paths.screenshots);
    }
    ~ScreenshotCoordination() override { delegate.reset(); }

    void addScreenshot(const QString& path, qint64 age, QSize size = {320, 200}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(path, "PNG"));
        const time_t t = time_t(1704067200 - age);
        struct timeval times[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
    }
    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>(services(), ui::Animator(ui::Animator::Instant));
        delegate->applicationDidFinishLaunching();
        EXPECT_TRUE(queue.pumpUntil([&] { return !picker().isRefreshing(); }))
            << "the first scan never landed";
        return *delegate;
    }
    RecentImagePickerWindowController& picker() { return *delegate->imagePicker(); }
    // The user turns to the chat, whose window comes in front of ours (the main window a start
    // shows is brought forward once the window system maps it), then clicks a pill button.
    testing::AssertionResult clickFromTheChat(QWidget* control) {
        QCoreApplication::processEvents();
        workspace.frontmost = RunningApplication{4242, "chat", "Chat", 77};
        return test::clickAsUser(control);
    }
    PillWindowController& pill() { return *delegate->pill(); }
    QString pillText() { return pill().textLabel()->text(); }
    // Presses the hotkey `after` seconds after the previous step and lets the scan land.
    AppDelegate::ScreenshotOutcome hotkeyAfter(double after) {
        queue.advance(after);
        const auto outcome = delegate->pasteLatestDesktopImageFromHotkey();
        landScan();
        return outcome;
    }
    // Lets the scan under way land, on the virtual clock's current instant.
    void landScan() {
        EXPECT_TRUE(queue.pumpUntil([&] { return !picker().isRefreshing(); }));
    }
    // Lets the paste's read of its file (on a thread of its own) land, on the virtual
    // clock's current instant.
    void landPaste() {
        EXPECT_TRUE(queue.pumpUntil([&] { return !delegate->isReadingScreenshot(); }));
    }
    // Lets a paste under way finish: its read lands, then its timers run.
    void finishPaste() {
        landPaste();
        queue.advance(0.3);
    }
    int pastes() const { return int(keyEvents.posted.size()); }
    // Opens the history with one transcript in it.
    void historyOpen() {
        delegate->history()->finalizeLive("an earlier dictation");
        delegate->history()->open();
        ASSERT_TRUE(delegate->history()->isVisible());
    }

    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(ScreenshotCoordination, HotkeyPastesTheNewestThroughEveryStepOnTime) {
    addScreenshot(paths.desktop + "/Screenshot older.png", 60);
    addScreenshot(paths.screenshots + "/Screenshot from 2024 at noon.png", 5, {1600, 900});
    launch();
    queue.advance(1.0);

    ASSERT_EQ(delegate->pasteLatestDesktopImageFromHotkey(),
              AppDelegate::ScreenshotOutcome::pasting);
    EXPECT_EQ(pillText().toStdString(), "Pasting latest screenshot...");
    EXPECT_TRUE(picker().isVisible());
    EXPECT_TRUE(pill().window()->isVisible());
    landScan();
    ASSERT_EQ(picker().thumbnails().size(), 2);
    EXPECT_TRUE(picker().thumbnails().front()->isLatest());

    queue.advance(0.71);
    EXPECT_EQ(pasteboard.writes, 0) << "the newest is shown for 0.72 s first";
    queue.advance(0.01); // selected: success text, activation, the file read off this thread
    EXPECT_EQ(pillText().toStdString(), "Pasted: Screenshot from 2024 at noon");
    landPaste(); // read: the preview
    ASSERT_NE(pill().previewPanel(), nullptr);
    EXPECT_EQ(pill().previewPanel()->image().size(), QSize(1600, 900)) << "the full picture";
    ASSERT_EQ(workspace.activations.size(), 1u);
    EXPECT_EQ(workspace.activations[0].processIdentifier, 4242);
    queue.advance(0.19);
    EXPECT_EQ(pasteboard.writes, 0);
    queue.advance(0.01);
    ASSERT_EQ(pasteboard.writes, 1);
    EXPECT_EQ(pasteboard.clears, 1);
    ASSERT_EQ(pasteboard.items.size(), 1);
    const PasteboardItem& item = pasteboard.items[0];
    const QString path = paths.screenshots + "/Screenshot from 2024 at noon.png";
    EXPECT_EQ(item.fileURL, QUrl::fromLocalFile(path));
    EXPECT_EQ(item.text, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(item.dataByType.value("image/png"), file.readAll());
    EXPECT_EQ(pastes(), 0);
    queue.advance(0.04);
    EXPECT_EQ(pastes(), 0);
    queue.advance(0.01);
    ASSERT_EQ(pastes(), 1);
    EXPECT_EQ(keyEvents.posted[0].key, KEY_V);
    EXPECT_EQ(keyEvents.posted[0].modifiers, Modifier::ctrl);
    EXPECT_TRUE(picker().isVisible());
    queue.advance(1.35);
    EXPECT_FALSE(picker().isVisible()) << "closes 1.35 s after the paste";
}

TEST_F(ScreenshotCoordination, HotkeyTwiceWithin035SecondsPastesOnceAndLaterTwice) {
    addScreenshot(paths.desktop + "/Screenshot one.png", 5);
    launch();
    queue.advance(1.0);
    EXPECT_EQ(hotkeyAfter(0), AppDelegate::ScreenshotOutcome::pasting);
    EXPECT_EQ(hotkeyAfter(0.3), AppDelegate::ScreenshotOutcome::ignored);
    queue.advance(3.0);
    finishPaste();
    EXPECT_EQ(pastes(), 1);

    EXPECT_EQ(hotkeyAfter(0), AppDelegate::ScreenshotOutcome::pasting);
    EXPECT_EQ(hotkeyAfter(0.4), AppDelegate::ScreenshotOutcome::pasting);
    queue.advance(3.0);
    finishPaste();
    EXPECT_EQ(pastes(), 2) << "the second press restarts the automatic paste: one more paste";
}

TEST_F(ScreenshotCoordination, DuringADictationTheHotkeyOnlySaysToStopFirst) {
    addScreenshot(paths.desktop + "/Screenshot one.png", 5);
    AppDelegate& app = launch();
    queue.advance(1.0);
    app.toggleRecording();
    ASSERT_TRUE(app.isRecording());
    queue.advance(1.0);
    EXPECT_EQ(app.pasteLatestDesktopImageFromHotkey(),
              AppDelegate::ScreenshotOutcome::refusedWhileRecording);
    EXPECT_EQ(pillText().toStdString(), "Stop dictation before screenshots");
    EXPECT_FALSE(picker().isVisible());
    queue.advance(0.5);
    EXPECT_EQ(app.handleRemoteCommand("paste-screenshot"),
              "error Stop dictation before screenshots");
    queue.advance(5.0);
    EXPECT_EQ(pasteboard.writes, 0);
}

TEST_F(ScreenshotCoordination, ARefusedPasteboardSaysSoAndSendsNoKeystroke) {
    addScreenshot(paths.desktop + "/Screenshot one.png", 5);
    launch();
    pasteboard.refuseWrites = true;
    queue.advance(1.0);
    hotkeyAfter(0);
    queue.advance(0.72);
    finishPaste();
    EXPECT_EQ(pillText().toStdString(), "Pasteboard failed");
    queue.advance(1.0);
    EXPECT_EQ(pastes(), 0);
}

TEST_F(ScreenshotCoordination, WithOurOwnWindowInFrontNothingIsActivatedAndTheKeystrokeStillGoes) {
    addScreenshot(paths.desktop + "/Screenshot one.png", 5);
    AppDelegate& app = launch();
    workspace.frontmost =
        RunningApplication{QCoreApplication::applicationPid(), "quorvane", "quorvane", 9};
    EXPECT_EQ(app.currentContextApplication(), std::nullopt);
    queue.advance(1.0);
    hotkeyAfter(0);
    queue.advance(1.0);
    finishPaste();
    EXPECT_TRUE(workspace.activations.empty());
    EXPECT_EQ(pastes(), 1);
    workspace.frontmost.reset();
    EXPECT_EQ(app.currentContextApplication(), std::nullopt);
}

TEST_F(ScreenshotCoordination, ClickingAThumbnailPastesItWithTheNameWithoutExtension) {
    addScreenshot(paths.desktop + "/Screenshot 2024-05-01 at 10.12.33.png", 5);
    addScreenshot(paths.desktop + "/my screen shot with spaces.png", 50);
    launch();
    historyOpen();
    ASSERT_TRUE(clickFromTheChat(pill().screenshotButton())); // the pill's screenshot button
    landScan();
    EXPECT_TRUE(picker().isVisible());
    EXPECT_FALSE(delegate->history()->isVisible()) << "the picker closes the history first";
    EXPECT_EQ(picker().targetApp(), workspace.frontmost);
    ASSERT_EQ(picker().thumbnails().size(), 2);
    picker().thumbnails()[1]->onClick(picker().thumbnails()[1]->item());
    EXPECT_FALSE(picker().isVisible());
    EXPECT_EQ(pillText().toStdString(), "Pasted: my screen shot with spaces");
    finishPaste();
    EXPECT_EQ(pasteboard.text, paths.desktop + "/my screen shot with spaces.png");
    EXPECT_EQ(pastes(), 1);

    ASSERT_TRUE(test::clickAsUser(pill().screenshotButton()));
    EXPECT_TRUE(picker().isVisible());
    ASSERT_TRUE(test::clickAsUser(pill().screenshotButton()));
    EXPECT_FALSE(picker().isVisible()) << "the button toggles";
}

// The floating panels beside the pill and the main window never stack: opening one closes
// the others.
TEST_F(ScreenshotCoordination, OpeningAFloatingPanelClosesTheOthers) {
    addScreenshot(paths.desktop + "/Screenshot 2024-05-01 at 10.12.33.png", 5);
    launch();
    ModelSettingsWindowController& models = *delegate->modelSettings();
    MainButton* manage = delegate->mainWindow()->manageModelsButton();

    ASSERT_TRUE(test::clickAsUser(manage));
    ASSERT_TRUE(models.isVisible());
    ASSERT_TRUE(
        test::clickAsUser(pill().screenshotButton())); // the picker closes the model settings
    landScan();
    EXPECT_TRUE(picker().isVisible());
    EXPECT_FALSE(models.isVisible());

    historyOpen();
    picker().close();
    ASSERT_TRUE(test::clickAsUser(pill().screenshotButton()));
    landScan();
    ASSERT_TRUE(picker().isVisible());
    delegate->history()->close();
    ASSERT_TRUE(test::clickAsUser(pill().historyButton())); // the history closes the picker
    EXPECT_TRUE(delegate->history()->isVisible());
    EXPECT_FALSE(picker().isVisible());

    ASSERT_TRUE(test::clickAsUser(pill().screenshotButton()));
    landScan();
    ASSERT_TRUE(picker().isVisible());
    ASSERT_TRUE(test::clickAsUser(manage)); // "Manage" closes the picker and the history
    EXPECT_TRUE(models.isVisible());
    EXPECT_FALSE(picker().isVisible());
    EXPECT_FALSE(delegate->history()->isVisible());

    queue.advance(1.0);
    ASSERT_EQ(delegate->pasteLatestDesktopImageFromHotkey(),
              AppDelegate::ScreenshotOutcome::pasting); // and so does the hotkey
    EXPECT_FALSE(models.isVisible());
    landScan();
}

TEST_F(ScreenshotCoordination, PasteScreenshotFromAnotherCopySaysWhatHappened) {
    AppDelegate& app = launch();
    queue.advance(1.0);
    // As the hotkey does: the picker opens and says there is nothing.
    EXPECT_EQ(app.handleRemoteCommand("paste-screenshot"),
              "error No recent screenshots found on Desktop");
    landScan();
    EXPECT_EQ(picker().message(), "No recent screenshots found on Desktop");
    queue.advance(2.5);
    EXPECT_FALSE(picker().isVisible());

    addScreenshot(paths.screenshots + "/Screenshot one.png", 5);
    queue.advance(1.0);
    EXPECT_EQ(app.handleRemoteCommand("paste-screenshot"), "ok Pasting latest screenshot...");
    landScan();
    ASSERT_EQ(picker().thumbnails().size(), 1);
    queue.advance(1.0);
    finishPaste();
    EXPECT_EQ(pastes(), 1);
}

// The answer is what the picker finds: a newest file with a screenshot's name that does not
// decode is passed over, and with nothing else there is nothing to paste.
TEST_F(ScreenshotCoordination, PasteScreenshotAnswersFromTheScreenshotsThatDecode) {
    QFile damaged(paths.desktop + "/Screenshot damaged.png");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x89PNG\r\n\x1a\n but nothing after the signature");
    damaged.close();
    AppDelegate& app = launch();
    queue.advance(1.0);
    EXPECT_EQ(app.handleRemoteCommand("paste-screenshot"),
              "error No recent screenshots found on Desktop");
    landScan();
    queue.advance(3.0);
    EXPECT_EQ(pastes(), 0);
    EXPECT_EQ(pasteboard.writes, 0);

    addScreenshot(paths.screenshots + "/Screenshot older.png", 600);
    queue.advance(1.0);
    EXPECT_EQ(app.handleRemoteCommand("paste-screenshot"), "ok Pasting latest screenshot...");
    landScan();
    queue.advance(1.0);
    finishPaste();
    EXPECT_EQ(pastes(), 1);
    EXPECT_EQ(pasteboard.text, paths.screenshots + "/Screenshot older.png");
}

// During a dictation the recording check answers first, with or without screenshots.
TEST_F(ScreenshotCoordination, PasteScreenshotDuringADictationSaysToStopFirstEvenWithNone) {
    AppDelegate& app = launch();
    queue.advance(1.0);
    app.toggleRecording();
    ASSERT_TRUE(app.isRecording());
    queue.advance(1.0);
    EXPECT_EQ(app.handleRemoteCommand("paste-screenshot"),
              "error Stop dictation before screenshots");
    EXPECT_EQ(pillText().toStdString(), "Stop dictation before screenshots");
    EXPECT_FALSE(picker().isVisible());
}

// A terminal takes no picture: it gets the screenshot's path as text, pasted with the
// terminal's own keys (Ctrl+V would type a literal ^V there); other windows get the picture.
TEST_F(ScreenshotCoordination, IntoATerminalThePathIsPastedAsTextWithTheTerminalsKeys) {
    addScreenshot(paths.desktop + "/Screenshot one.png", 5);
    launch();
    const QString path = paths.desktop + "/Screenshot one.png";
    struct Row {
        const char* appId;
        bool textOnly;
        int key;
        Modifiers modifiers;
        bool primary;
    };
    const Row rows[] = {
        {"foot", true, KEY_V, Modifier::ctrl | Modifier::shift, false},
        {"org.kde.konsole", true, KEY_V, Modifier::ctrl | Modifier::shift, false},
        {"xterm", true, KEY_INSERT, Modifier::shift, true},
        {"chat", false, KEY_V, Modifier::ctrl, false},
    };
    double after = 1.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.appId);
        workspace.frontmost = RunningApplication{4242, row.appId, row.appId, 77};
        keyEvents.posted.clear();
        pasteboard.primary.reset();
        ASSERT_EQ(hotkeyAfter(after), AppDelegate::ScreenshotOutcome::pasting);
        queue.advance(1.0);
        finishPaste();
        ASSERT_EQ(pasteboard.items.size(), 1);
        const PasteboardItem& item = pasteboard.items.front();
        EXPECT_EQ(item.text, path);
        EXPECT_EQ(item.dataByType.isEmpty(), row.textOnly);
        EXPECT_EQ(item.fileURL.has_value(), !row.textOnly);
        ASSERT_EQ(keyEvents.posted.size(), 1u);
        EXPECT_EQ(keyEvents.posted[0].key, row.key);
        EXPECT_EQ(keyEvents.posted[0].modifiers, row.modifiers);
        EXPECT_EQ(pasteboard.primary.has_value(), row.primary);
        queue.advance(2.0);
        after = 0.5;
    }
}

// A screenshot-named file far larger than any screenshot (a small picture padded to 2 GB):
// the paste puts its decoded picture on the clipboard as PNG and never the file's own bytes.
// (That the program answers meanwhile is hostile_clients_test's.)
TEST_F(ScreenshotCoordination, AHugeScreenshotFileIsReadOffTheMainThreadAndNotCopiedWhole) {
    const QString path = paths.desktop + "/Screenshot padded.png";
    addScreenshot(path, 5, {64, 48});
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), qint64(2) << 30), 0);
    const time_t t = time_t(1704067200 - 5);
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
    launch();
    queue.advance(1.0);
    hotkeyAfter(0);
    queue.advance(0.72); // selected; the read runs on its own thread
    finishPaste();
    ASSERT_EQ(pastes(), 1);
    ASSERT_EQ(pasteboard.items.size(), 1);
    const PasteboardItem& item = pasteboard.items[0];
    EXPECT_EQ(item.fileURL, QUrl::fromLocalFile(path));
    const QByteArray png = item.dataByType.value("image/png");
    EXPECT_LT(png.size(), 1 << 20) << "the file's own 2 GB went on the clipboard";
    QImage pasted;
    ASSERT_TRUE(pasted.loadFromData(png, "PNG"));
    EXPECT_EQ(pasted.size(), QSize(64, 48));
    ASSERT_NE(pill().previewPanel(), nullptr);
    EXPECT_EQ(pill().previewPanel()->image().size(), QSize(64, 48));
}
