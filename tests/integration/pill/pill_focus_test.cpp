// The floating panels never take the keyboard focus: another program's window
// keeps it while the pill and the history panel are shown, moved and clicked.
// Runs on a real X server with a window manager (scripts/test-env).
#include "FakePasteboard.h"
#include "WaitUntil.h"
#include "models/STTModel.h"
#include "pill/HistoryRowButton.h"
#include "pill/HistoryWindowController.h"
#include "pill/MicButton.h"
#include "pill/PillContentView.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "platform/linux/qt/QtMainQueue.h"
#include "platform/linux/qt/QtScreens.h"
#include "ui/Animator.h"
#include "ui/FloatingPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString()
                      << " did not finish";
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList& args) {
    return run(QStringLiteral("xdotool"), args);
}

void pumpFor(int ms) {
    test::waitUntil([] { return false; }, ms);
}

// Where the X server has put a window.
QPoint xPosition(QWidget* window) {
    const QString text = xdotool({"getwindowgeometry", QString::number(window->winId())});
    const auto match = QRegularExpression("Position: (-?\\d+),(-?\\d+)").match(text);
    if (!match.hasMatch())
        return {-1, -1};
    return {match.captured(1).toInt(), match.captured(2).toInt()};
}

// Clicks at a point of a widget through the X server, as a person would.
void clickAt(QWidget* widget, QPointF local) {
    const QPoint p = widget->mapToGlobal(local).toPoint();
    // No --sync: it would wait forever when the pointer is already there.
    xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
    pumpFor(50);
    xdotool({"click", "1"});
}

} // namespace

class PillFocus : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display: run under scripts/test-env";
        helper.setProgram(QStringLiteral(PILL_FOCUS_HELPER_PATH));
        helper.start();
        ASSERT_TRUE(helper.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil([&] { return helper.canReadLine(); }, 10000));
        helperWindow = QString::fromLatin1(helper.readLine()).trimmed();
        ASSERT_FALSE(helperWindow.isEmpty());
        if (!test::waitUntil([&] { return activeWindow() == helperWindow; }, 3000))
            xdotool({"windowactivate", "--sync", helperWindow});
        ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == helperWindow; }, 5000))
            << "the helper window never became active";
        focusBefore = xdotool({"getwindowfocus"});
    }

    void TearDown() override {
        if (helper.state() != QProcess::NotRunning) {
            helper.kill();
            helper.waitForFinished(5000);
        }
    }

    static QString activeWindow() { return xdotool({"getactivewindow"}); }

    // The helper still has the focus, by the window manager's word and the X server's.
    ::testing::AssertionResult helperKeepsFocus() {
        pumpFor(150);
        const QString active = activeWindow();
        const QString focus = xdotool({"getwindowfocus"});
        if (active == helperWindow && focus == focusBefore && !QApplication::activeWindow())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "active window " << active.toStdString() << " (helper "
               << helperWindow.toStdString() << "), input focus " << focus.toStdString() << " (was "
               << focusBefore.toStdString() << "), our active window "
               << (QApplication::activeWindow() ? "set" : "none");
    }

    QProcess helper;
    QString helperWindow;
    QString focusBefore;
    QtMainQueue queue;
    QtScreens screens;
    ui::Animator animator;
};

TEST_F(PillFocus, ThePillIsShownMovedAndClickedWithoutTakingTheFocus) {
    PillWindowController pill(queue, screens, animator,
                              STTModel({.id = "m", .name = "Model", .shortName = "Model"}));
    int toggles = 0, opens = 0;
    pill.onToggle = [&] { ++toggles; };
    pill.onOpenUI = [&] { ++opens; };
    pill.show();
    ASSERT_TRUE(test::waitUntil([&] { return pill.window()->isVisible(); }, 3000));
    pumpFor(700); // the fade-in
    // Qt's idea of where the window is matches the X server's: clicks and
    // tooltips are placed by it.
    EXPECT_EQ(xPosition(pill.window()), pill.window()->pos());
    EXPECT_TRUE(helperKeepsFocus()) << "after show";

    // The first click on the pill reaches the button although it is not active.
    clickAt(pill.micButton(), QRectF(pill.micButton()->rect()).center());
    EXPECT_TRUE(test::waitUntil([&] { return toggles == 1; }, 3000));
    EXPECT_TRUE(helperKeepsFocus()) << "after clicking the mic";

    pill.setRecording();
    QImage screenshot(320, 200, QImage::Format_RGB32);
    screenshot.fill(Qt::darkCyan);
    pill.showScreenshotPreview(screenshot);
    pumpFor(400);
    EXPECT_TRUE(helperKeepsFocus()) << "after growing and showing a preview";

    // Drag by the body: press right of the mic, move in steps, release.
    const Rect before = pill.currentFrame();
    const QPoint grab = pill.contentView()->mapToGlobal(QPointF(150, 22)).toPoint();
    xdotool({"mousemove", "--sync", QString::number(grab.x()), QString::number(grab.y()),
             "mousedown", "1"});
    pumpFor(100);
    for (int step = 1; step <= 5; ++step) {
        xdotool({"mousemove", "--sync", QString::number(grab.x() + 12 * step),
                 QString::number(grab.y() - 8 * step)});
        pumpFor(60);
    }
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(test::waitUntil([&] { return pill.userPositioned(); }, 3000));
    EXPECT_NEAR(pill.currentFrame().x - before.x, 60, 1.0);
    EXPECT_NEAR(pill.currentFrame().y - before.y, 40, 1.0);
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(helperKeepsFocus()) << "after the drag";

    // A click on the text opens the main window's callback, still without focus.
    clickAt(pill.contentView(), QPointF(150, 22));
    EXPECT_TRUE(test::waitUntil([&] { return opens == 1; }, 3000));
    EXPECT_TRUE(helperKeepsFocus()) << "after clicking the text";
}

TEST_F(PillFocus, TheHistoryPanelIsShownAndItsCopyButtonClickedWithoutTakingTheFocus) {
    test::FakePasteboard pasteboard;
    HistoryWindowController history(queue, screens, pasteboard);
    history.finalizeLive("first transcript");
    history.finalizeLive("second transcript");
    history.updatePosition({700, 200, 280, 44});
    history.open();
    ASSERT_TRUE(test::waitUntil([&] { return history.panel()->isVisible(); }, 3000));
    pumpFor(300);
    EXPECT_TRUE(helperKeepsFocus()) << "after opening";
    EXPECT_EQ(xPosition(history.panel()), history.panel()->pos());

    HistoryRowButton* copy = history.rowViews().front().copyButton;
    ASSERT_NE(copy, nullptr);
    clickAt(copy, QRectF(copy->rect()).center());
    EXPECT_TRUE(test::waitUntil([&] { return pasteboard.text.has_value(); }, 3000));
    EXPECT_EQ(pasteboard.text.value_or(""), "first transcript");
    EXPECT_TRUE(helperKeepsFocus()) << "after copying";
}
