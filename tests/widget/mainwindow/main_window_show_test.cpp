// Showing the window: its frames, the staggered entrance, activation, and closing.
#include "MainWindowFixture.h"
#include "mainwindow/BlockView.h"
#include "mainwindow/KeyCapView.h"
#include "platform/ProgramVersion.h"
#include "ui/ViewFrames.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QRegularExpression>

using namespace quorvane;

namespace {

// Fixture helpers over the six blocks the entrance animates; the tests reach the window, queue,
// animator and workspace through the base fixture.
class MainWindowShowTest : public test::MainWindowFixture {
protected:
    // Index 0 is the topmost block and index 5 the bottom one, which is the order the entrance
    // starts them in.
    const QList<BlockView*>& blocks() { return window->animatedViews(); }
    // True only when all four frame fields equal the resting frame and alpha is exactly 1, so a
    // block that is still offset, still fading or not yet started fails.
    bool atRest(int i) {
        const Rect f = ui::viewFrame(blocks()[i]);
        const Rect r = window->restingFrame(blocks()[i]);
        return f.x == r.x && f.y == r.y && f.width == r.width && f.height == r.height &&
               blocks()[i]->viewAlpha() == 1;
    }
};

} // namespace

TEST_F(MainWindowShowTest, BuiltHiddenAtItsSizeWithTheSixBlocksAtTheirFrames) {
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_EQ(window->window()->size(), QSize(760, 650));
    EXPECT_EQ(window->window()->windowTitle(), "Quorvane");
    EXPECT_FALSE(window->window()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // Frames are (x, y, width, height) with y counted up from the window's bottom: block 0 spans y
    // 542 to 610 near the top, and block 5 the strip from 24 to 50.
    const Rect expected[] = {{28, 542, 704, 68},   {28, 398, 704, 112}, {28, 204, 360, 184},
                             {404, 204, 328, 184}, {28, 66, 704, 126},  {28, 24, 704, 26}};
    ASSERT_EQ(blocks().size(), 6);
    for (int i = 0; i < 6; ++i) {
        // For block 0 the Qt top checked below is 650 - 542 - 68 = 40; for block 5 it is 650 - 24
        // - 26 = 600.
        const Rect r = window->restingFrame(blocks()[i]);
        EXPECT_EQ(r.x, expected[i].x) << i;
        EXPECT_EQ(r.y, expected[i].y) << i;
        EXPECT_EQ(r.width, expected[i].width) << i;
        EXPECT_EQ(r.height, expected[i].height) << i;
        // y from the bottom: Qt's top edge is the window height minus the frame's top.
        EXPECT_EQ(blocks()[i]->geometry().top(), int(650 - expected[i].y - expected[i].height));
    }
}

TEST_F(MainWindowShowTest, TheEntranceStaggersTheBlocksAndEndsAtRest) {
    window->show();
    // show() only queues the entrance, and running the pending work starts it; block 0 has no
    // delay, so it is already at rest.
    queue.runPending();
    EXPECT_TRUE(atRest(0)) << "the first block starts at once";
    // The last block waits 5 x 0.055 s, 12 points low and transparent.
    const Rect low = ui::viewFrame(blocks()[5]);
    EXPECT_EQ(low.y, window->restingFrame(blocks()[5]).y - 12);
    EXPECT_EQ(blocks()[5]->viewAlpha(), 0);
    // Block 4 was due at 4 x 0.055 = 0.22 s and is at rest by 0.27 s; block 5, due at 0.275 s, has
    // not started yet.
    queue.advance(0.27);
    EXPECT_FALSE(atRest(5));
    EXPECT_TRUE(atRest(4));
    queue.advance(0.005);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(atRest(i)) << i;
}

TEST_F(MainWindowShowTest, TheEntranceEasesOutFromBelow) {
    std::vector<std::pair<double, double>> fadeCurve; // (progress, alpha of block 0)
    // The hook sees each animation the animator runs; calling step with 0.5 shows the state the
    // entrance sets at half progress.
    animator.onInstantAnimation = [&](const QByteArray& key, double seconds, ui::Easing easing,
                                      const std::function<void(double)>& step) {
        EXPECT_EQ(key, "entrance");
        EXPECT_DOUBLE_EQ(seconds, 0.34);
        EXPECT_EQ(easing, ui::Easing::easeOut);
        step(0.5);
        // Block 0's alpha at step 0.5 is expected to be 0.5, so the step sets alpha to the
        // progress it receives.
        fadeCurve.push_back({0.5, blocks()[0]->viewAlpha()});
    };
    window->show();
    queue.runPending();
    ASSERT_FALSE(fadeCurve.empty());
    EXPECT_DOUBLE_EQ(fadeCurve[0].second, 0.5);
}

TEST_F(MainWindowShowTest, ShowingAVisibleWindowBringsItForwardWithoutReplaying) {
    window->show();
    QCoreApplication::processEvents(); // the window is mapped
    // A full second finishes the entrance, so block 5 is at rest before the second show.
    queue.advance(1);
    const size_t activations = workspace.activations.size();
    window->show();
    // Checked before advancing: a replay would at once have put block 5 back low and at alpha 0.
    EXPECT_TRUE(atRest(5)) << "no replay";
    queue.advance(1);
    EXPECT_TRUE(atRest(5));
    EXPECT_GT(workspace.activations.size(), activations) << "still brought forward";
    EXPECT_EQ(workspace.activations.back().windowIdentifier, quint64(window->window()->winId()));
}

TEST_F(MainWindowShowTest, ClosingOnlyHidesAndTheNextShowAnimatesAgain) {
    window->show();
    queue.advance(1);
    QWidget* w = window->window();
    // close() returns true and the close is accepted, yet the controller keeps the same widget to
    // show again.
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(window->window(), w) << "the window stays";
    window->show();
    // Read right after show() with no queue work run, so show() itself puts the blocks back at the
    // entrance's start.
    EXPECT_EQ(blocks()[5]->viewAlpha(), 0) << "replayed";
    queue.advance(1);
    EXPECT_TRUE(atRest(5));
}

TEST_F(MainWindowShowTest, TheModelSettingsPanelIsAnchoredAtManageOnTheScreen) {
    window->show();
    queue.advance(1);
    QWidget* w = window->window();
    // Moving the window checks that the anchor follows the window's place on the screen and is not
    // a fixed point.
    w->move(120, 80);
    const Rect content = ui::primaryScreenSpace().fromQt(QRectF(w->geometry()));
    const Rect anchor = window->modelSettingsAnchorFrame();
    // "Manage" is at (450, 33, 92, 30) in the model card at (28, 66), y from the bottom.
    EXPECT_DOUBLE_EQ(anchor.x, content.x + 28 + 450);
    EXPECT_DOUBLE_EQ(anchor.y, content.y + 66 + 33);
    EXPECT_DOUBLE_EQ(anchor.width, 92);
    EXPECT_DOUBLE_EQ(anchor.height, 30);
}

namespace {

QStringList labelTexts(QWidget* window) {
    QStringList texts;
    for (const ui::TextLabel* label : window->findChildren<ui::TextLabel*>())
        texts << label->text();
    return texts;
}

// The key caps of the hotkey (the workflow's step numbers are caps too).
QList<KeyCapView*> hotkeyCaps(QWidget* window) {
    QList<KeyCapView*> caps;
    for (KeyCapView* cap : window->findChildren<KeyCapView*>())
        if (!cap->text().contains(QRegularExpression("^[0-9]$")))
            caps << cap;
    return caps;
}
QStringList keyCaps(QWidget* window) {
    QStringList texts;
    for (const KeyCapView* cap : hotkeyCaps(window))
        texts << cap->text();
    return texts;
}

} // namespace

// The badge shows the version `quorvane --version` prints, not a fixed one.
TEST_F(MainWindowShowTest, TheBadgeShowsTheProgramsVersion) {
    const QStringList texts = labelTexts(window->window());
    EXPECT_TRUE(texts.contains("v" + programVersion())) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains("v1.0"));
}

// The texts and key caps name the hotkeys the window is given: the program's own, or the
// keys the desktop binds (each cap inside the box that holds them).
TEST_F(MainWindowShowTest, TextsAndKeyCapsNameTheGivenHotkeys) {
    // The fixture's window is built with the default hotkey, one cap per key.
    EXPECT_EQ(keyCaps(window->window()), (QStringList{"Super", "Space"}));
    // The controller is rebuilt with other hotkey names; the texts and caps must then follow the
    // first of them, Ctrl+Shift+Space.
    window = std::make_unique<MainWindowController>(
        MainWindowController::Services{queue, workspace, authorization, keyEvents, screens,
                                       *storage},
        animator, ModelPreferences::defaultModel(),
        HotkeyNames{"Ctrl+Shift+Space", QString(), "Super+I"});
    // The ready status names the first given hotkey as well.
    EXPECT_EQ(status(), "Ready - press Ctrl+Shift+Space to dictate");
    const QStringList texts = labelTexts(window->window());
    EXPECT_TRUE(texts.contains("Press Ctrl+Shift+Space to dictate."))
        << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Press Ctrl+Shift+Space and speak"));
    EXPECT_EQ(keyCaps(window->window()), (QStringList{"Ctrl", "Shift", "Space"}));
    for (KeyCapView* cap : hotkeyCaps(window->window())) {
        // The cap's geometry is in its parent's coordinates; shifting it by the parent's position
        // gives it in the box's coordinates, where it must fit inside the box.
        const QRect inBox = cap->geometry().translated(cap->parentWidget()->pos());
        EXPECT_TRUE(cap->parentWidget()->parentWidget()->rect().contains(inBox))
            << cap->text().toStdString();
    }
}
