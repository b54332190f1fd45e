// The Preferences window: sections of rows added by features, a window that grows with them,
// and switches the user flips with a click at their place.
#include "FakeScreens.h"
#include "FakeWorkspace.h"
#include "mainwindow/LoginSwitch.h"
#include "preferences/PreferencesWindowController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Members are initialised in declaration order, so workspace and screens exist before prefs is
// built from them.
class PreferencesWindowTest : public ::testing::Test {
protected:
    test::FakeWorkspace workspace;
    test::FakeScreens screens = test::FakeScreens::single();
    PreferencesWindowController prefs{{workspace, screens}};
};

// A press and release at the centre of `control`, sent to its window as a user's click
// arrives; fails unless the widget under that point is the control (or inside it).
::testing::AssertionResult clickAt(QWidget* control) {
    // The control's centre is mapped into its top-level window and a hit test asks what lies
    // there. A control that is covered by another widget, or placed outside the window, fails here
    // instead of getting events sent to it directly.
    QWidget* window = control->window();
    const QPoint centre = control->mapTo(window, control->rect().center());
    QWidget* under = window->childAt(centre);
    if (under != control && !control->isAncestorOf(under))
        return ::testing::AssertionFailure()
               << "the widget under the control's centre is "
               << (under ? under->metaObject()->className() : "nothing");
    // The events go to the innermost widget under the point, in that widget's own coordinates, as
    // a real click would.
    const QPoint local = under->mapFrom(window, centre);
    const QPointF global = under->mapToGlobal(QPointF(local));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &press);
    // The release reports NoButton in its buttons, because no button is held once it is released.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(under, &release);
    return ::testing::AssertionSuccess();
}

} // namespace

// Rows take a section name, a title, an explanation and a control; the section is created on first
// use.
TEST_F(PreferencesWindowTest, RowsLandInTheirSectionsInOrderAndTheWindowGrowsWithThem) {
    prefs.addRow("Text", "First", "explained", new QLineEdit);
    prefs.window()->adjustSize();
    // The height with one row, after adjustSize, is the baseline for the growth check below.
    const int oneRow = prefs.window()->height();
    // This switch row has a null callback. Its section, Microphone, is first used after Text, so
    // it comes second in the section order.
    prefs.addSwitchRow("Microphone", "Second", "", true, nullptr);
    prefs.addWideRow("Text", "Third", "", new QLineEdit);
    prefs.addRow("Text", "Fourth", "", new QLineEdit);

    EXPECT_EQ(prefs.sectionTitles(), (QStringList{"Text", "Microphone"}));
    // The wide row keeps its place between the ordinary rows of the same section.
    EXPECT_EQ(prefs.rowTitles("Text"), (QStringList{"First", "Third", "Fourth"}));
    EXPECT_EQ(prefs.rowTitles("Microphone"), QStringList{"Second"});
    // An unknown section yields an empty list.
    EXPECT_TRUE(prefs.rowTitles("Hotkey").isEmpty());
    EXPECT_GT(prefs.window()->height(), oneRow + 60) << "the window grows by its rows";
    // The width stays fixed at W however many rows are added.
    EXPECT_EQ(prefs.window()->width(), PreferencesWindowController::W);
}

TEST_F(PreferencesWindowTest, AWindowTallerThanTheScreenStopsAtItsHeight) {
    // The fixture's screen is replaced with a 400-point-high one before any row is added.
    screens = test::FakeScreens::single(1024, 400);
    for (int i = 0; i < 30; ++i)
        prefs.addRow("Many", QStringLiteral("Row %1").arg(i), "a line of explanation",
                     new QLineEdit);
    // Thirty rows with explanations would be taller than the screen. The window must stop at 400
    // minus the 25 points covered at the top, which is 375.
    EXPECT_LE(prefs.window()->height(), 400 - 25);
}

TEST_F(PreferencesWindowTest, ASwitchFlipsByAClickAtItsPlaceAndReportsEachState) {
    QList<bool> states;
    LoginSwitch* toggle = prefs.addSwitchRow("Text", "Capitals", "At sentence starts.", true,
                                             [&](bool on) { states << on; });
    prefs.show();
    ASSERT_TRUE(prefs.isVisible());
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_TRUE(clickAt(toggle));
    EXPECT_FALSE(toggle->isChecked());
    ASSERT_TRUE(clickAt(toggle));
    EXPECT_EQ(states, (QList<bool>{false, true}));
}

TEST_F(PreferencesWindowTest, ShowingRefreshesWhatItShowsFirstAndClosingOnlyHides) {
    int refreshed = 0;
    // onWillShow must run while the window is still hidden, so that the content is refreshed
    // before it appears.
    prefs.onWillShow = [&] {
        ++refreshed;
        EXPECT_FALSE(prefs.isVisible()) << "refreshed before it appears";
    };
    prefs.show();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(prefs.window()->windowTitle(), "Quorvane Preferences");
    // Closing through the window hides it, but the controller keeps it for the next show.
    prefs.window()->close();
    EXPECT_FALSE(prefs.isVisible());
    prefs.onWillShow = [&] { ++refreshed; };
    prefs.show();
    EXPECT_EQ(refreshed, 2);
    EXPECT_TRUE(prefs.isVisible()) << "closing only hides it";
}
