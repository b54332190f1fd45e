// An idle pill wakes up for nothing: no timer, no animation, no repaint.
#include "PillFixture.h"
#include "pill/MicButton.h"

#include <QElapsedTimer>

using namespace quorvane;

namespace {

// Counts paint events on a window and everything in it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window) {
        window->installEventFilter(this);
        for (auto* child : window->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void runEventLoopFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

} // namespace

class PillIdle : public test::PillFixture {
protected:
    void SetUp() override {
        // Real animations, so a forgotten one would show up as repaints.
        pill = std::make_unique<PillWindowController>(queue, screens, realAnimator,
                                                      model("Whisper Base"));
    }
    ui::Animator realAnimator{ui::Animator::Animated};
};

TEST_F(PillIdle, NoTimerIsScheduledOnceIdleAgain) {
    EXPECT_EQ(queue.scheduledCount(), 0);
    pill->setRecording();
    EXPECT_EQ(queue.activeRepeatingCount(), 1);
    pill->setSuccess("done");
    EXPECT_EQ(queue.activeRepeatingCount(), 0);
    queue.advance(2.5);
    ASSERT_EQ(pill->state(), PillState::idle);
    EXPECT_EQ(queue.scheduledCount(), 0);
    EXPECT_EQ(queue.activeRepeatingCount(), 0);
}

TEST_F(PillIdle, NothingRepaintsWhileIdleButTheWaveformDoes) {
    pill->show();
    pill->setIdle();
    runEventLoopFor(700); // the fade-in and the idle fade end
    PaintCounter counter(pill->window());
    runEventLoopFor(300);
    EXPECT_EQ(counter.paints, 0);

    // The counter does see paints: a recording pill's bars move.
    pill->setRecording();
    for (int i = 0; i < 3; ++i) {
        queue.advance(0.13);
        runEventLoopFor(60);
    }
    EXPECT_GT(counter.paints, 0);
}
