// Pointer gestures on the pill: drag against click, the microphone area, the
// buttons, and the toggle hotkey of the panel.
#include "PillFixture.h"
#include "pill/HistoryButton.h"
#include "pill/MicButton.h"
#include "pill/ScreenshotButton.h"
#include "pill/SettingsButton.h"

#include <QKeyEvent>

using namespace quorvane;
using test::rectNear;
using test::sendMouse;

// PillGesture shows the pill before each test, so every gesture lands on a visible window and is
// compared against the frame the pill had right after showing.
class PillGesture : public test::PillFixture {
protected:
    // frames is cleared after show(), so any report made while showing does not count; the exact
    // count of four reports in the drag test depends on this.
    void SetUp() override {
        test::PillFixture::SetUp();
        pill->show();
        start = pill->currentFrame();
        frames.clear();
    }
    // The pill's frame after show() and before any gesture; rectNear checks compare against it,
    // for example start.x + 30 after a drag of 30 points.
    Rect start;
};

// Offsets are measured from the press point, not step by step: {2, 2} is about 2.83 points away
// and {3, 0} is 3, both under 4. So the release counts as a click: one openUIs, no frame report,
// and the pill stays where it was.
TEST_F(PillGesture, AMoveOf3PointsIsStillAClick) {
    // 3 points along a diagonal (sqrt(5) + ... stays below 4) and straight.
    gesture({100, 22}, {{2, 2}, {3, 0}});
    EXPECT_TRUE(rectNear(pill->currentFrame(), start));
    EXPECT_EQ(openUIs, 1);
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(pill->userPositioned());
}

TEST_F(PillGesture, AMoveOf4PointsDragsThePill) {
    // {4, 0} is exactly 4 points away, so the first step already drags: frames[0] sits at start.x
    // + 4. The last offset (30, -20) leaves the pill at x + 30, y + 20.
    gesture({100, 22}, {{4, 0}, {10, -5}, {30, -20}});
    // Qt's y grows downwards: 20 points up the screen is +20 in the program's space.
    EXPECT_TRUE(rectNear(pill->currentFrame(), {start.x + 30, start.y + 20, 280, 44}));
    EXPECT_EQ(openUIs, 0);
    EXPECT_TRUE(pill->userPositioned());
    // One report per step, then one for the finished drag.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(rectNear(frames[0], {start.x + 4, start.y, 280, 44}));
    EXPECT_TRUE(rectNear(frames.back(), pill->currentFrame()));
    // After the release the drag state is cleared: no dragging flag and no stored start point.
    EXPECT_FALSE(pill->contentView()->isDragging());
    EXPECT_FALSE(pill->contentView()->dragStart().has_value());
}

TEST_F(PillGesture, OnceADragAlwaysADragUntilRelease) {
    // Back within 4 points of the start: still dragging, the pill follows.
    gesture({100, 22}, {{6, 0}, {1, 0}});
    EXPECT_TRUE(rectNear(pill->currentFrame(), {start.x + 1, start.y, 280, 44}));
    EXPECT_EQ(openUIs, 0);
    EXPECT_TRUE(pill->userPositioned());
}

TEST_F(PillGesture, OnlyTheLeftButtonClicksOrDrags) {
    // The counters are not reset between iterations, so the zero checks after the second pass
    // cover both buttons. Each pass sends a press and release in place, then a 36-point diagonal
    // press-move-release.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        // SCOPED_TRACE labels any failure with the button that caused it.
        SCOPED_TRACE(button);
        gesture({100, 22}, {}, button);
        gesture({100, 22}, {{30, -20}}, button);
        EXPECT_EQ(openUIs, 0);
        EXPECT_TRUE(rectNear(pill->currentFrame(), start));
        EXPECT_TRUE(frames.empty());
        EXPECT_FALSE(pill->userPositioned());
        EXPECT_FALSE(pill->contentView()->dragStart().has_value());
    }
    // A left-button drag with the right button clicked on the way: the drag goes on, and
    // the right release neither ends it nor clicks.
    QWidget* view = pill->contentView();
    // Move targets are worked out in global coordinates and mapped back into the view, because the
    // view moves with the drag. A fixed local point would land somewhere else on screen once the
    // pill had moved.
    const QPointF pressGlobal = view->mapToGlobal(QPointF(100, 22));
    sendMouse(view, QEvent::MouseButtonPress, {100, 22});
    sendMouse(view, QEvent::MouseMove, view->mapFromGlobal(pressGlobal + QPointF(10, 0)));
    sendMouse(view, QEvent::MouseButtonPress, view->mapFromGlobal(pressGlobal + QPointF(10, 0)),
              Qt::RightButton);
    sendMouse(view, QEvent::MouseButtonRelease, view->mapFromGlobal(pressGlobal + QPointF(10, 0)),
              Qt::RightButton);
    // The right press and release in the middle of the drag leave the left-button drag running.
    EXPECT_TRUE(pill->contentView()->isDragging());
    sendMouse(view, QEvent::MouseMove, view->mapFromGlobal(pressGlobal + QPointF(20, 0)));
    sendMouse(view, QEvent::MouseButtonRelease, view->mapFromGlobal(pressGlobal + QPointF(20, 0)));
    // Only the left-button moves count: the pill ends 20 points right of start, and nothing
    // opened.
    EXPECT_TRUE(rectNear(pill->currentFrame(), {start.x + 20, start.y, 280, 44}));
    EXPECT_EQ(openUIs, 0);
}

// x is a view coordinate on the pill's body; opens is how many times the UI callback is expected
// to fire.
struct ClickCase {
    double x;
    int opens;
};

class PillClickArea : public PillGesture, public ::testing::WithParamInterface<ClickCase> {};

// Of the tested points, 2 and 44 do not open the UI and 45 and 150 do, so 44 itself still belongs
// to the mic area.
TEST_P(PillClickArea, OnlyClicksRightOf44PointsOpenTheUI) {
    // Pressed and released in place (a press on the mic button itself would go
    // to the button; these reach the body).
    gesture({GetParam().x, 3}, {});
    EXPECT_EQ(openUIs, GetParam().opens);
    // A click on the body never toggles recording, not even in the mic area.
    EXPECT_EQ(toggles, 0);
}

INSTANTIATE_TEST_SUITE_P(Edge, PillClickArea,
                         ::testing::Values(ClickCase{2, 0}, ClickCase{44, 0}, ClickCase{45, 1},
                                           ClickCase{150, 1}));

// counter is a pointer to one of the fixture's counters, read through this->*; name becomes the
// suffix of the test name.
struct ButtonCase {
    const char* name;
    std::function<QWidget*(PillWindowController&)> button;
    int PillGesture::*counter;
};

class PillButtons : public PillGesture, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(PillButtons, AClickReportsThroughItsCallback) {
    QWidget* button = GetParam().button(*pill);
    const QPointF centre = QRectF(button->rect()).center();
    sendMouse(button, QEvent::MouseButtonPress, centre);
    sendMouse(button, QEvent::MouseButtonRelease, centre);
    // The sum of all five counters must also be 1. So the click fired its own callback and nothing
    // else, and in particular the body did not also open the UI.
    EXPECT_EQ(this->*GetParam().counter, 1);
    const int others = toggles + openUIs + historyToggles + screenshotPastes + settingsToggles;
    EXPECT_EQ(others, 1);
}

TEST_P(PillButtons, RightAndMiddleClicksDoNothing) {
    QWidget* button = GetParam().button(*pill);
    const QPointF centre = QRectF(button->rect()).center();
    for (Qt::MouseButton which : {Qt::RightButton, Qt::MiddleButton}) {
        sendMouse(button, QEvent::MouseButtonPress, centre, which);
        sendMouse(button, QEvent::MouseButtonRelease, centre, which);
    }
    EXPECT_EQ(toggles + openUIs + historyToggles + screenshotPastes + settingsToggles, 0);
    // A press on a button does not start a drag of the pill body.
    EXPECT_FALSE(pill->contentView()->dragStart().has_value());
}

TEST_P(PillButtons, PressMoveOutAndReleaseDoesNothing) {
    QWidget* button = GetParam().button(*pill);
    const QPointF centre = QRectF(button->rect()).center();
    // The press is expected to return true from sendMouse before the pointer moves away.
    EXPECT_TRUE(sendMouse(button, QEvent::MouseButtonPress, centre));
    // 40 points down from the centre is outside the 26-point button. Releasing there fires no
    // callback and does not move the pill.
    sendMouse(button, QEvent::MouseMove, centre + QPointF(0, 40));
    sendMouse(button, QEvent::MouseButtonRelease, centre + QPointF(0, 40));
    EXPECT_EQ(this->*GetParam().counter, 0);
    EXPECT_TRUE(rectNear(pill->currentFrame(), start));
    EXPECT_FALSE(pill->contentView()->dragStart().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Each, PillButtons,
    ::testing::Values(
        ButtonCase{"mic", [](auto& p) -> QWidget* { return p.micButton(); }, &PillGesture::toggles},
        ButtonCase{"screenshot", [](auto& p) -> QWidget* { return p.screenshotButton(); },
                   &PillGesture::screenshotPastes},
        ButtonCase{"history", [](auto& p) -> QWidget* { return p.historyButton(); },
                   &PillGesture::historyToggles},
        ButtonCase{"settings", [](auto& p) -> QWidget* { return p.settingsButton(); },
                   &PillGesture::settingsToggles}),
    [](const auto& info) { return std::string(info.param.name); });

// toggles is the expected result for both the toggle count and whether the key event is accepted.
struct HotkeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool toggles;
};

// PillHotkey uses PillFixture directly, so the pill is never shown; key handling does not depend
// on visibility.
class PillHotkey : public test::PillFixture, public ::testing::WithParamInterface<HotkeyCase> {};

TEST_P(PillHotkey, SpaceWithSuperOrControlShiftToggles) {
    const auto& c = GetParam();
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    // Keys reach the body first and go on to the panel, as focus would send them.
    QApplication::sendEvent(pill->contentView(), &press);
    EXPECT_EQ(toggles, c.toggles ? 1 : 0);
    // A matching chord is accepted, and a non-matching one is left unaccepted so it can pass on.
    EXPECT_EQ(press.isAccepted(), c.toggles);
}

// Super+Space toggles with or without Shift, and Control needs Shift. Control alone, Shift alone,
// a bare Space and Control+Shift+A do not toggle.
INSTANTIATE_TEST_SUITE_P(
    Keys, PillHotkey,
    ::testing::Values(
        HotkeyCase{"controlShiftSpace", Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier,
                   true},
        HotkeyCase{"superSpace", Qt::Key_Space, Qt::MetaModifier, true},
        HotkeyCase{"superShiftSpace", Qt::Key_Space, Qt::MetaModifier | Qt::ShiftModifier, true},
        HotkeyCase{"controlSpace", Qt::Key_Space, Qt::ControlModifier, false},
        HotkeyCase{"shiftSpace", Qt::Key_Space, Qt::ShiftModifier, false},
        HotkeyCase{"plainSpace", Qt::Key_Space, Qt::NoModifier, false},
        HotkeyCase{"controlShiftA", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The panel is built on its own with no callback attached; the chord is still accepted.
TEST(PillPanelHotkey, IsConsumedEvenWithoutAListener) {
    PillPanel panel({0, 0, 280, 44});
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&panel, &press);
    EXPECT_TRUE(press.isAccepted());
}
