#pragma once

#include "FakeMainQueue.h"
#include "FakeScreens.h"
#include "models/STTModel.h"
#include "pill/PillContentView.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "ui/Animator.h"
#include "ui/FontStyle.h"

#include <QApplication>
#include <QColor>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace quorvane {
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}
inline void PrintTo(PillState s, std::ostream* os) {
    *os << pillStateName(s);
}
namespace ui {
inline void PrintTo(const FontStyle& f, std::ostream* os) {
    *os << f.size << "pt weight " << int(f.weight);
}
} // namespace ui
} // namespace quorvane

QT_BEGIN_NAMESPACE
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << "rgba(" << c.redF() << ", " << c.greenF() << ", " << c.blueF() << ", " << c.alphaF()
        << ")";
}
QT_END_NAMESPACE

namespace quorvane::test {

// Colours compared channel by channel, to a 16-bit step.
inline ::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected) {
    const double d = std::max({std::abs(actual.redF() - expected.redF()),
                               std::abs(actual.greenF() - expected.greenF()),
                               std::abs(actual.blueF() - expected.blueF()),
                               std::abs(actual.alphaF() - expected.alphaF())});
    if (d < 0.002)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "rgba(" << actual.redF() << ", " << actual.greenF() << ", " << actual.blueF() << ", "
           << actual.alphaF() << ") is not rgba(" << expected.redF() << ", " << expected.greenF()
           << ", " << expected.blueF() << ", " << expected.alphaF() << ")";
}

inline ::testing::AssertionResult rectNear(const Rect& actual, const Rect& expected) {
    const double d = std::max({std::abs(actual.x - expected.x), std::abs(actual.y - expected.y),
                               std::abs(actual.width - expected.width),
                               std::abs(actual.height - expected.height)});
    if (d < 1e-6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.width << " x " << actual.height
           << ") is not (" << expected.x << ", " << expected.y << ", " << expected.width << " x "
           << expected.height << ")";
}

// Sends a mouse event of one button at a point in the widget's own Qt coordinates; the
// global position is where that point is on the screen right now, as a real pointer's.
inline bool sendMouse(QWidget* widget, QEvent::Type type, QPointF local,
                      Qt::MouseButton with = Qt::LeftButton) {
    const QPointF global = widget->mapToGlobal(local);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : with;
    QMouseEvent event(type, local, global, button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : with, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// A pill on one 1440 x 900 screen (visible area 1440 x 875), with instant
// animations and virtual time. Callbacks are counted.
class PillFixture : public ::testing::Test {
protected:
    static STTModel model(const QString& shortName) {
        return STTModel({.id = "test-" + shortName, .name = shortName, .shortName = shortName});
    }

    void SetUp() override { make(); }

    void make() {
        pill.reset();
        pill =
            std::make_unique<PillWindowController>(queue, screens, animator, model("Whisper Base"));
        pill->onToggle = [this] { ++toggles; };
        pill->onOpenUI = [this] { ++openUIs; };
        pill->onHistoryToggle = [this] { ++historyToggles; };
        pill->onScreenshotPaste = [this] { ++screenshotPastes; };
        pill->onSettingsToggle = [this] { ++settingsToggles; };
        pill->onFrameChanged = [this](const Rect& r) { frames.push_back(r); };
    }

    // Presses at a point of the content view (Qt coordinates), moves the
    // pointer by each offset from the press in turn, and releases. The pointer
    // moves on the screen, so the view may move under it.
    void gesture(QPointF press, const std::vector<QPointF>& offsets,
                 Qt::MouseButton button = Qt::LeftButton) {
        QWidget* view = pill->contentView();
        const QPointF pressGlobal = view->mapToGlobal(press);
        sendMouse(view, QEvent::MouseButtonPress, press, button);
        QPointF pointer = pressGlobal;
        for (const QPointF& offset : offsets) {
            pointer = pressGlobal + offset;
            sendMouse(view, QEvent::MouseMove, view->mapFromGlobal(pointer), button);
        }
        sendMouse(view, QEvent::MouseButtonRelease, view->mapFromGlobal(pointer), button);
    }

public:
    FakeMainQueue queue;
    FakeScreens screens = FakeScreens::single(1440, 900);
    ui::Animator animator{ui::Animator::Instant};
    std::unique_ptr<PillWindowController> pill;
    int toggles = 0, openUIs = 0, historyToggles = 0, screenshotPastes = 0, settingsToggles = 0;
    std::vector<Rect> frames;
};

} // namespace quorvane::test
