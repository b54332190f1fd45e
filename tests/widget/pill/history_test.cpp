// The transcript history panel: entries, rows, fades, placement and copying.
#include "FakeMainQueue.h"
#include "FakePasteboard.h"
#include "FakeScreens.h"
#include "PillFixture.h"
#include "pill/HistoryRowButton.h"
#include "pill/HistoryWindowController.h"
#include "ui/Colors.h"
#include "ui/FloatingPanel.h"
#include "ui/RoundedBackground.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"

#include "widgets/UserPointer.h"
#include <QTest>

using namespace quorvane;
using test::colorNear;
using test::rectNear;

class History : public ::testing::Test {
protected:
    // Opens the panel where the pill would put it (opening makes its rows anew).
    void openPanel() {
        history.updatePosition({580, 48, 280, 44});
        history.open();
    }
    // Clicks a control of the open panel where it shows, as the user does.
    ::testing::AssertionResult click(QWidget* control) { return test::clickAsUser(control); }
    test::FakeMainQueue queue;
    test::FakeScreens screens = test::FakeScreens::single(1440, 900);
    test::FakePasteboard pasteboard;
    HistoryWindowController history{queue, screens, pasteboard};
};

// Ten finished transcripts go in but only nine stay: "text 1" is dropped, so the list runs oldest
// first at the front to newest at the back. The row views follow the same order.
TEST_F(History, KeepsTheNineNewestFinishedTranscripts) {
    for (int i = 1; i <= 10; ++i)
        history.finalizeLive(QString("text %1").arg(i));
    ASSERT_EQ(history.completedEntries().size(), 9);
    EXPECT_EQ(history.completedEntries().front(), "text 2");
    EXPECT_EQ(history.completedEntries().back(), "text 10");
    ASSERT_EQ(history.rowViews().size(), 9);
    // The newest on top, in the medium font.
    EXPECT_EQ(history.rowViews().back().text->text(), "text 10");
    // Only the newest finished row is drawn in the medium weight. Older finished rows use the
    // normal weight.
    EXPECT_EQ(history.rowViews().back().text->fontStyle(),
              ui::FontStyle::system(12.5, QFont::Medium));
    EXPECT_EQ(history.rowViews().front().text->fontStyle(),
              ui::FontStyle::system(12.5, QFont::Normal));
}

// Both the live text and finished text lose leading and trailing spaces and tabs, but line breaks
// are kept. A finish whose text trims to nothing adds no entry, and it still leaves the live entry
// empty.
TEST_F(History, TrimsSpacesAndTabsButNotLineBreaks) {
    history.updateLive("  live \t");
    EXPECT_EQ(history.liveEntry(), "live");
    history.finalizeLive(" \t done  ");
    history.finalizeLive("\nline\n");
    history.finalizeLive("   ");
    EXPECT_EQ(history.completedEntries(), QStringList({"done", "\nline\n"}));
    EXPECT_TRUE(history.liveEntry().isEmpty());
}

// Entries are not deduplicated; each finish adds its own row even when the text repeats.
TEST_F(History, TheSameTextTwiceIsTwoRows) {
    history.finalizeLive("again");
    history.finalizeLive("again");
    EXPECT_EQ(history.allRows(), QStringList({"again", "again"}));
}

// The live text is compared after trimming, so " hello " matches "hello". The rows are not
// rebuilt, and the same label object survives.
TEST_F(History, AnUnchangedLiveTextDoesNotRebuild) {
    history.updateLive("hello");
    const auto* before = history.rowViews().front().text;
    history.updateLive(" hello ");
    EXPECT_EQ(history.rowViews().front().text, before);
}

// The length of an all-'w' transcript, and whether its row should show the text uncut.
struct TruncationCase {
    int length;
    bool whole;
};

class HistoryTruncation : public History, public ::testing::WithParamInterface<TruncationCase> {};

// At 42 characters the row shows the whole text. From 43 it shows 39 characters plus U+2026, 40 in
// all. The tooltip and the clipboard always get the full text. The panel must be open so the copy
// button can be clicked where it shows.
TEST_P(HistoryTruncation, From43CharactersTheRowShows39AndAnEllipsis) {
    const QString text = QString(GetParam().length, 'w');
    history.finalizeLive(text);
    openPanel();
    const auto& row = history.rowViews().front();
    EXPECT_EQ(row.text->text(), GetParam().whole ? text : QString(39, 'w') + QChar(0x2026));
    EXPECT_EQ(row.copyButton->toolTip(), text);
    ASSERT_TRUE(click(row.copyButton));
    EXPECT_EQ(pasteboard.text, text);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, HistoryTruncation,
                         ::testing::Values(TruncationCase{42, true}, TruncationCase{43, false},
                                           TruncationCase{120, false}));

// Rows run oldest first, so the live row is last (index 3). Each row is 36 high with 8 of padding
// above and below, so the panel is 4 * 36 + 16 = 160 high. The background fills it at 340 wide in
// panel coordinates.
TEST_F(History, ThreeFinishedAndALiveOneMakeFourRowsWithTheLiveOneOnTop) {
    for (const char* t : {"one", "two", "three"})
        history.finalizeLive(t);
    history.updateLive("speaking");
    history.open();
    EXPECT_TRUE(history.isVisible());
    EXPECT_NEAR(history.panel()->frame().height, 4 * 36 + 16, 1e-9);
    EXPECT_TRUE(rectNear(ui::viewFrame(history.bgView()), {0, 0, 340, 160}));
    const auto& rows = history.rowViews();
    ASSERT_EQ(rows.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const double y = 8 + 36 * i;
        // The dot's centre, y + 16.5 + 2.5, equals the text's centre, y + 5 + 14. The dot
        // therefore sits level with its text.
        EXPECT_TRUE(rectNear(ui::viewFrame(rows[i].dot), {14, y + 16.5, 5, 5})) << i;
        // Finished rows' text ends at 27 + 267 = 294, leaving room for the copy button at 298 to
        // 326. The live row has no button, so its text runs 299 wide to the same right edge, 326.
        EXPECT_TRUE(rectNear(ui::viewFrame(rows[i].text), {27, y + 5, i == 3 ? 299.0 : 267.0, 28}))
            << i;
        if (i < 3) {
            EXPECT_TRUE(rectNear(ui::viewFrame(rows[i].copyButton), {298, y + 7, 28, 22})) << i;
        }
    }
    const auto& live = rows[3];
    EXPECT_EQ(live.copyButton, nullptr);
    EXPECT_EQ(live.text->text(), "speaking");
    // The live row is marked by green text at 0.9, a DemiBold weight and a full green dot.
    EXPECT_TRUE(colorNear(live.text->color(), ui::colors::systemGreen(0.9)));
    EXPECT_EQ(live.text->fontStyle(), ui::FontStyle::system(12.5, QFont::DemiBold));
    EXPECT_TRUE(colorNear(live.dot->fillColor(), ui::colors::systemGreen()));
    EXPECT_EQ(rows[2].text->fontStyle(), ui::FontStyle::system(12.5, QFont::Normal));
    EXPECT_EQ(rows[0].text->truncation(), ui::TextLabel::Truncation::head);
}

// fade(age) drops 0.11 per step from 1 and stops at 0.22. For example, age 7 gives 1 - 0.77 =
// 0.23, and age 8 would give 0.12, so it is held at 0.22. The live row is age 0. Row i of the nine
// finished rows is age 9 - i, so the newest finished row gets 0.89 and the oldest gets 0.22. The
// fade scales the text colour directly, the dot at 0.7 times and the copy tint at 0.6 times.
TEST_F(History, OlderRowsFadeDownTo022) {
    const double fades[] = {1, 0.89, 0.78, 0.67, 0.56, 0.45, 0.34, 0.23, 0.22, 0.22};
    for (int age = 0; age < 10; ++age)
        EXPECT_NEAR(HistoryWindowController::fade(age), fades[age], 1e-9) << age;
    for (int i = 0; i < 9; ++i)
        history.finalizeLive(QString("entry %1").arg(i));
    history.updateLive("live");
    const auto& rows = history.rowViews();
    ASSERT_EQ(rows.size(), 10);
    for (int i = 0; i < 9; ++i) {
        const double w = fades[9 - i];
        EXPECT_TRUE(colorNear(rows[i].text->color(), ui::colors::white(w))) << i;
        EXPECT_TRUE(colorNear(rows[i].dot->fillColor(), ui::colors::accent(0.7 * w))) << i;
        EXPECT_TRUE(colorNear(rows[i].copyButton->contentTint(), ui::colors::white(0.6 * w))) << i;
    }
}

// toggle returns whether the panel is now visible. With no entries and no live text it refuses to
// open.
TEST_F(History, ToggleWithoutContentStaysClosed) {
    EXPECT_FALSE(history.hasContent());
    EXPECT_FALSE(history.toggle());
    EXPECT_FALSE(history.isVisible());
    EXPECT_FALSE(history.panel()->isVisible());
    history.finalizeLive("something");
    EXPECT_TRUE(history.toggle());
    EXPECT_TRUE(history.panel()->isVisible());
    EXPECT_FALSE(history.toggle());
    EXPECT_FALSE(history.panel()->isVisible());
}

// Rows are built even while the panel is closed, but building them does not show it.
TEST_F(History, ARebuildWhileClosedDoesNotShowThePanel) {
    history.updateLive("quiet");
    EXPECT_FALSE(history.panel()->isVisible());
    EXPECT_EQ(history.rowViews().size(), 1);
}

// Clearing the only live text with a blank finish leaves no rows, so the panel hides itself. Its
// frame then falls back to one row's height, 36 + 16 = 52.
TEST_F(History, ClosesItselfWhenTheLastRowGoes) {
    history.updateLive("maybe");
    history.open();
    ASSERT_TRUE(history.isVisible());
    history.finalizeLive("  ");
    EXPECT_FALSE(history.isVisible());
    EXPECT_FALSE(history.panel()->isVisible());
    EXPECT_NEAR(history.panel()->frame().height, 52, 1e-9);
}

// The test name, the pill's frame, whether to remove every screen, and the panel's expected x.
struct PlacementCase {
    const char* name;
    Rect pill;
    bool noScreens;
    double x;
};

class HistoryPlacement : public History, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(HistoryPlacement, SitsAboveThePillRightAlignedAndInsideTheScreen) {
    const auto& c = GetParam();
    // The second screen's visible area starts 30 down and ends 30 short, at 1440 + 1920 wide.
    screens.list = {{{0, 0, 1440, 900}, {0, 0, 1440, 875}},
                    {{1440, 0, 1920, 1080}, {1440, 30, 1920, 1050}}};
    if (c.noScreens)
        screens.list.clear();
    history.finalizeLive("a");
    history.finalizeLive("b");
    history.updatePosition(c.pill);
    // The panel's right edge lines up with the pill's, then x is clamped 4 inside the chosen
    // screen. Centre: 860 - 340 = 520. Right edge: 1100 clamps to 1440 - 4 - 340 = 1096. Second
    // screen: 1390 clamps to 1444. Off every screen, the main screen's clamp gives 4. With no
    // screens, -60 is kept.
    EXPECT_TRUE(rectNear(history.panel()->frame(), {c.x, c.pill.maxY() + 6, 340, 2 * 36 + 16}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryPlacement,
    ::testing::Values(PlacementCase{"centre", {580, 48, 280, 44}, false, 520},
                      PlacementCase{"leftEdge", {0, 48, 280, 44}, false, 4},
                      PlacementCase{"rightEdge", {1160, 48, 280, 44}, false, 1096},
                      PlacementCase{"secondScreenLeft", {1450, 78, 280, 44}, false, 1444},
                      PlacementCase{"offScreenUsesMain", {-900, 48, 280, 44}, false, 4},
                      PlacementCase{"noScreenUnclamped", {0, 48, 280, 44}, true, -60}),
    [](const auto& info) { return std::string(info.param.name); });

// Ten finishes keep nine, so rows[7] holds the long text and rows[8] "newest". The click clears
// the pasteboard once before writing the full text. The tint then turns green at 0.8 for 0.8 s of
// queue time and comes back as white 0.4, not the faded 0.6 * 0.89.
TEST_F(History, CopyPutsTheFullTextOnTheClipboardAndFlashesGreen) {
    const QString text = "A transcript long enough to be cut short in its row, surely.";
    for (int i = 0; i < 8; ++i)
        history.finalizeLive(QString("older %1").arg(i));
    history.finalizeLive(text);
    history.finalizeLive("newest");
    history.updatePosition({580, 48, 280, 44});
    history.open();
    QApplication::processEvents();
    // The second newest row, faded to 0.89.
    HistoryRowButton* button = history.rowViews()[7].copyButton;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(colorNear(button->contentTint(), ui::colors::white(0.6 * 0.89)));
    ASSERT_TRUE(click(button));
    EXPECT_EQ(pasteboard.text, text);
    EXPECT_EQ(pasteboard.clears, 1);
    EXPECT_TRUE(colorNear(button->contentTint(), ui::colors::systemGreen(0.8)));
    queue.advance(0.79);
    EXPECT_TRUE(colorNear(button->contentTint(), ui::colors::systemGreen(0.8)));
    queue.advance(0.01);
    EXPECT_TRUE(colorNear(button->contentTint(), ui::colors::white(0.4)));
}

// During a dictation the live row changes with every partial result; a press on an older row's
// copy button and its release around one of them still copy that row.
TEST_F(History, ACopyClickAcrossALiveUpdateStillCopies) {
    history.finalizeLive("the earlier words");
    history.updateLive("now");
    openPanel();
    QWidget* copy = history.rowViews().front().copyButton;
    ASSERT_NE(copy, nullptr);
    // The button's window position is taken before the live update, so the release lands on the
    // same spot a real pointer would.
    const QPoint at = test::centreInWindow(copy);
    ASSERT_TRUE(test::pressAsUser(copy));
    history.updateLive("now I am speaking");
    EXPECT_EQ(history.rowViews().back().text->text(), "now I am speaking");
    // The update rebuilds only what changed: the pressed copy button is kept, so the press and the
    // release meet on one widget.
    EXPECT_EQ(history.rowViews().front().copyButton, copy) << "the button under the pointer stays";
    test::releaseAt(history.panel(), at);
    EXPECT_EQ(pasteboard.text, "the earlier words");
}

// The copy's pending tint restore fires after the rows are rebuilt. The new button keeps its own
// faded tint, 0.6 * 0.89, since it is one step older than the live row.
TEST_F(History, TheTintRestoreIsHarmlessAfterTheRowIsRebuilt) {
    history.finalizeLive("copied");
    openPanel();
    ASSERT_TRUE(click(history.rowViews().front().copyButton));
    history.updateLive("the rows are rebuilt");
    queue.advance(1.0);
    EXPECT_TRUE(colorNear(history.rowViews().front().copyButton->contentTint(),
                          ui::colors::white(0.6 * 0.89)));
}
