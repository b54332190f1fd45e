// Where the pill sits and how wide it is: the width rule, the screen rules and
// the clamping at the screen's edges.
#include "PillFixture.h"
#include "pill/HistoryButton.h"
#include "pill/ScreenshotButton.h"
#include "pill/SettingsButton.h"
#include "ui/RoundedBackground.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"

using namespace quorvane;
using test::rectNear;

namespace {

QString chars(int n) {
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar('a' + i % 26);
    return s;
}

} // namespace

struct WidthCase {
    int count;
    double base;
    double width;
};

class WidthRule : public ::testing::TestWithParam<WidthCase> {};

TEST_P(WidthRule, SevenPointTwoPerCharacterPlusBaseBetween380And580) {
    const auto c = GetParam();
    EXPECT_NEAR(PillWindowController::textWidth(c.count, c.base), c.width, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, WidthRule,
                         ::testing::Values(WidthCase{0, 90, 380}, WidthCase{40, 90, 380},
                                           WidthCase{41, 90, 385.2}, WidthCase{63, 90, 543.6},
                                           WidthCase{68, 90, 579.6}, WidthCase{69, 90, 580},
                                           WidthCase{38, 104, 380}, WidthCase{39, 104, 384.8},
                                           WidthCase{100, 104, 580}));

using PillLayout = test::PillFixture;

TEST_F(PillLayout, StartsIdleAtTheBottomCentreOfTheMainScreensVisibleArea) {
    EXPECT_TRUE(rectNear(pill->currentFrame(), {580, 48, 280, 44}));
    // A dock of 70 points at the bottom lifts it; a second screen does not matter.
    screens.list = {{{0, 0, 1000, 800}, {0, 70, 1000, 705}},
                    {{1000, 0, 1920, 1080}, {1000, 0, 1920, 1080}}};
    make();
    EXPECT_TRUE(rectNear(pill->currentFrame(), {360, 118, 280, 44}));
}

TEST_F(PillLayout, WithoutScreensItFallsBackToFixedAreas) {
    screens.list.clear();
    make();
    // Built for a 1440 x 900 area (y 48), then sized for a 596 x 900 one (centre 298).
    EXPECT_TRUE(rectNear(pill->currentFrame(), {158, 48, 280, 44}));
    pill->showNotice(chars(100));
    EXPECT_TRUE(rectNear(pill->currentFrame(), {8, 48, 580, 44}));
}

TEST_F(PillLayout, ContentFollowsTheWidth) {
    auto frameOf = [](const QWidget* w) { return ui::viewFrame(w); };
    // At 280 the buttons are where they were built.
    EXPECT_TRUE(rectNear(frameOf(pill->screenshotButton()), {184, 9, 26, 26}));
    EXPECT_TRUE(rectNear(frameOf(pill->historyButton()), {218, 9, 26, 26}));
    EXPECT_TRUE(rectNear(frameOf(pill->settingsButton()), {248, 9, 26, 26}));
    EXPECT_TRUE(rectNear(frameOf(pill->textLabel()), {44, 11, 134, 22}));
    pill->setSuccess(chars(60));
    const double w = 543.6;
    EXPECT_TRUE(rectNear(frameOf(pill->backgroundView()), {0, 0, w, 44}));
    EXPECT_TRUE(rectNear(frameOf(pill->textLabel()), {44, 11, w - 44 - 102, 22}));
    EXPECT_TRUE(rectNear(frameOf(pill->settingsButton()), {w - 32, 9, 26, 26}));
    EXPECT_TRUE(rectNear(frameOf(pill->historyButton()), {w - 62, 9, 26, 26}));
    EXPECT_TRUE(rectNear(frameOf(pill->screenshotButton()), {w - 96, 9, 26, 26}));
    // The buttons on the screen, for anchoring other panels.
    const Rect pillFrame = pill->currentFrame();
    EXPECT_TRUE(rectNear(pill->screenshotButtonScreenFrame(),
                         {pillFrame.x + w - 96, pillFrame.y + 9, 26, 26}));
    EXPECT_TRUE(rectNear(pill->settingsButtonScreenFrame(),
                         {pillFrame.x + w - 32, pillFrame.y + 9, 26, 26}));
}

struct ScreenWidthCase {
    const char* name;
    double visibleWidth;
    int noticeLength;
    double width;
    double x;
};

class PillScreenWidth : public test::PillFixture,
                        public ::testing::WithParamInterface<ScreenWidthCase> {};

TEST_P(PillScreenWidth, RequestedWidthIsNarrowedToTheScreen) {
    const auto c = GetParam();
    screens.list = {{{0, 0, c.visibleWidth, 900}, {0, 0, c.visibleWidth, 900}}};
    make();
    pill->showNotice(chars(c.noticeLength));
    EXPECT_TRUE(rectNear(pill->currentFrame(), {c.x, 48, c.width, 44}));
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(rectNear(frames.back(), pill->currentFrame()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PillScreenWidth,
                         ::testing::Values(ScreenWidthCase{"wide", 1440, 100, 580, 430},
                                           ScreenWidthCase{"exactly588", 588, 100, 580, 4},
                                           ScreenWidthCase{"narrow500", 500, 100, 492, 4},
                                           ScreenWidthCase{"narrowShortNotice", 500, 10, 380, 60},
                                           ScreenWidthCase{"tiny100", 100, 100, 160, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PillLayout, ADraggedPillResizesAroundItsOwnCentreAndIsClampedAtTheEdges) {
    pill->show();
    // Drag 400 points right: centre 720 -> 1120.
    gesture({100, 22}, {{200, 0}, {400, 0}});
    ASSERT_TRUE(pill->userPositioned());
    EXPECT_TRUE(rectNear(pill->currentFrame(), {980, 48, 280, 44}));
    pill->setRecording();
    EXPECT_TRUE(rectNear(pill->currentFrame(), {930, 48, 380, 44}));

    // Near the right edge, growing keeps the right edge 4 points inside.
    gesture({100, 22}, {{120, 0}});
    EXPECT_TRUE(rectNear(pill->currentFrame(), {1050, 48, 380, 44}));
    pill->showNotice(chars(100));
    EXPECT_TRUE(rectNear(pill->currentFrame(), {1440 - 580 - 4, 48, 580, 44}));

    // Near the left edge the left edge stays 4 points inside.
    gesture({100, 22}, {{-1100, 0}});
    EXPECT_NEAR(pill->currentFrame().x, -244, 1e-9);
    pill->setRecording();
    EXPECT_TRUE(rectNear(pill->currentFrame(), {4, 48, 380, 44}));
}

TEST_F(PillLayout, ADraggedPillKeepsItsHeightThroughStateChanges) {
    pill->show();
    gesture({100, 22}, {{0, -10}, {0, -300}});
    EXPECT_NEAR(pill->currentFrame().y, 348, 1e-9);
    pill->setRecording();
    pill->setSuccess("done");
    pill->setIdle();
    EXPECT_NEAR(pill->currentFrame().y, 348, 1e-9);
    EXPECT_NEAR(pill->currentFrame().midX(), 720, 1e-9);
}

TEST_F(PillLayout, RevealGoesToTheBottomCentreOfTheScreenUnderTheMouse) {
    screens.list = {{{0, 0, 1440, 900}, {0, 0, 1440, 875}},
                    {{1440, 0, 1920, 1080}, {1440, 40, 1920, 1040}}};
    make();
    pill->show();
    gesture({100, 22}, {{50, -200}});
    ASSERT_TRUE(pill->userPositioned());
    screens.mouse = {2000, 500};
    frames.clear();
    pill->revealOnScreen();
    EXPECT_FALSE(pill->userPositioned());
    const Rect expected{1440 + 960 - 140, 40 + 48, 280, 44};
    EXPECT_TRUE(rectNear(pill->currentFrame(), expected));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(rectNear(frames.back(), expected));
    // Resizing now centres on the screen it is on, not on the first screen.
    pill->setRecording();
    EXPECT_TRUE(rectNear(pill->currentFrame(), {1440 + 960 - 190, 88, 380, 44}));
}

TEST_F(PillLayout, RevealKeepsAWiderPillsWidthAndSetsTheAlphaByState) {
    pill->show();
    screens.mouse = {100, 100};
    pill->revealOnScreen();
    EXPECT_DOUBLE_EQ(pill->window()->alpha(), 0.7);
    pill->setRecording();
    pill->revealOnScreen();
    EXPECT_DOUBLE_EQ(pill->window()->alpha(), 1.0);
    EXPECT_TRUE(rectNear(pill->currentFrame(), {720 - 190, 48, 380, 44}));
    EXPECT_TRUE(rectNear(ui::viewFrame(pill->settingsButton()), {348, 9, 26, 26}));
}

TEST_F(PillLayout, RevealWithoutAnyScreenDoesNothing) {
    screens.list.clear();
    make();
    const Rect before = pill->currentFrame();
    frames.clear();
    pill->revealOnScreen();
    EXPECT_TRUE(rectNear(pill->currentFrame(), before));
    EXPECT_TRUE(frames.empty());
}

TEST_F(PillLayout, APillOffEveryScreenResizesOnTheScreenUnderTheMouse) {
    screens.list = {{{0, 0, 1440, 900}, {0, 0, 1440, 875}},
                    {{1440, 0, 800, 600}, {1440, 0, 800, 600}}};
    make();
    // The first screen goes away: the pill's own screen is gone.
    screens.list.erase(screens.list.begin());
    screens.mouse = {1500, 300};
    pill->setRecording();
    EXPECT_TRUE(rectNear(pill->currentFrame(), {1440 + 400 - 190, 48, 380, 44}));
}

// The screenshot hotkey reveals the pill and shows a notice, then anchors the picker on the
// screenshot button, all before the resize has run a frame. The button is placed in the frame
// the pill is going to, as it is laid out there; mixing the old frame with the new layout put
// the picker 50 points off.
TEST(PillAnchor, TheButtonsAreWhereTheyWillBeWhileThePillStillResizes) {
    test::FakeMainQueue queue;
    test::FakeScreens screens = test::FakeScreens::single(1440, 900);
    const ui::Animator animator(ui::Animator::Animated); // nothing runs without the event loop
    PillWindowController pill(queue, screens, animator,
                              STTModel({.id = "m", .name = "Model", .shortName = "Model"}));
    std::vector<Rect> reported;
    pill.onFrameChanged = [&](const Rect& frame) { reported.push_back(frame); };
    pill.show();
    const Rect before = pill.currentFrame();
    pill.revealOnScreen();
    pill.showNotice("Pasting latest screenshot...");
    ASSERT_FALSE(reported.empty());
    const Rect target = reported.back();
    ASSERT_NE(target.width, before.width) << "the notice widens the pill";
    EXPECT_EQ(pill.currentFrame(), before) << "the resize has not started";
    EXPECT_EQ(pill.settledFrame(), target);
    EXPECT_TRUE(test::rectNear(pill.screenshotButtonScreenFrame(),
                               {target.x + target.width - 96, target.y + 9, 26, 26}));
    EXPECT_TRUE(test::rectNear(pill.settingsButtonScreenFrame(),
                               {target.x + target.width - 32, target.y + 9, 26, 26}));
}

// Once the pill stands still (an animation done, or stopped by the hand), the frame is its own.
TEST_F(PillLayout, TheSettledFrameIsTheFrameOnceNothingMoves) {
    pill->showNotice("Pasting latest screenshot...");
    EXPECT_EQ(pill->settledFrame(), pill->currentFrame());
    gesture({150, 20}, {{0, -30}, {40, -60}});
    EXPECT_EQ(pill->settledFrame(), pill->currentFrame());
}
