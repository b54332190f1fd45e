// The round buttons' looks, hover and tooltips, and the screenshot preview.
#include "PillFixture.h"
#include "pill/HistoryButton.h"
#include "pill/ImagePreviewPanel.h"
#include "pill/MicButton.h"
#include "pill/ScreenshotButton.h"
#include "pill/SettingsButton.h"
#include "ui/Colors.h"
#include "ui/ViewFrames.h"

#include <QEnterEvent>

using namespace quorvane;
using test::colorNear;
using test::rectNear;

namespace {

// Sends an enter event at (5, 5) inside the widget, or a leave event, the way a pointer crossing
// its edge would.
void hover(QWidget* w, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

// The expected accent alpha of the background, the border width, the symbol's weight and the
// icon's opacity.
struct Look {
    double background;
    double border;
    QFont::Weight weight;
    double opacity;
};

void expectLook(const PillButton* b, const Look& look) {
    EXPECT_TRUE(colorNear(b->backgroundColor(), ui::colors::accent(look.background)));
    EXPECT_DOUBLE_EQ(b->borderWidth(), look.border);
    EXPECT_EQ(b->symbolWeight(), look.weight);
    EXPECT_DOUBLE_EQ(b->iconOpacity(), look.opacity);
}

} // namespace

using PillButtonLooks = test::PillFixture;

// Open, the button gets a stronger background, a 1-wide white border, a DemiBold symbol and a full
// icon. Hovering raises the background to 0.58, and leaving restores the open look, not the closed
// one.
TEST_F(PillButtonLooks, ScreenshotButtonOpenAndClosedSurviveHover) {
    ScreenshotButton* b = pill->screenshotButton();
    expectLook(b, {0.42, 0, QFont::Medium, 0.92});
    pill->setScreenshotPickerOpen(true);
    const Look open{0.64, 1, QFont::DemiBold, 1.0};
    expectLook(b, open);
    EXPECT_TRUE(colorNear(b->borderColor(), ui::colors::white(0.16)));
    hover(b, true);
    EXPECT_TRUE(colorNear(b->backgroundColor(), ui::colors::accent(0.58)));
    hover(b, false);
    expectLook(b, open);
    pill->setScreenshotPickerOpen(false);
    expectLook(b, {0.42, 0, QFont::Medium, 0.92});
    EXPECT_EQ(b->toolTip(),
              "Open recent screenshots. Press Super+I to paste the latest screenshot.");
    EXPECT_EQ(b->symbol(), ui::Symbol::photo);
}

// The open history button differs from the closed one in background (0.62 against 0.42) and icon
// opacity. Unlike the screenshot button, it gets no border or weight change.
TEST_F(PillButtonLooks, HistoryButtonOpenAndClosedSurviveHover) {
    HistoryButton* b = pill->historyButton();
    expectLook(b, {0.42, 0, QFont::Medium, 0.9});
    pill->setHistoryOpen(true);
    expectLook(b, {0.62, 0, QFont::Medium, 1.0});
    hover(b, true);
    EXPECT_TRUE(colorNear(b->backgroundColor(), ui::colors::accent(0.58)));
    hover(b, false);
    expectLook(b, {0.62, 0, QFont::Medium, 1.0});
    EXPECT_EQ(b->toolTip(), "Last chats");
    EXPECT_EQ(b->symbol(), ui::Symbol::clockArrow);
}

// The tooltip follows setSelectedModel and names the model given to it.
TEST_F(PillButtonLooks, SettingsButtonNamesTheSelectedModel) {
    SettingsButton* b = pill->settingsButton();
    EXPECT_EQ(b->toolTip(), "Open Quorvane. Current model: Whisper Base.");
    pill->setSelectedModel(model("Parakeet v3"));
    EXPECT_EQ(b->toolTip(), "Open Quorvane. Current model: Parakeet v3.");
    expectLook(b, {0.42, 0, QFont::Medium, 0.92});
    EXPECT_EQ(b->symbol(), ui::Symbol::gear);
    hover(b, true);
    EXPECT_TRUE(colorNear(b->backgroundColor(), ui::colors::accent(0.58)));
    hover(b, false);
    EXPECT_TRUE(colorNear(b->backgroundColor(), ui::colors::accent(0.42)));
}

// Recording swaps the microphone for a stop symbol. Hovering dims the whole view to 0.8 instead of
// changing the background.
TEST_F(PillButtonLooks, MicButtonSymbolColourAndHover) {
    MicButton* b = pill->micButton();
    EXPECT_EQ(b->symbol(), ui::Symbol::microphone);
    EXPECT_EQ(b->symbolWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(b->iconInset(), 7);
    EXPECT_TRUE(b->toolTip().isEmpty());
    pill->setRecording();
    EXPECT_EQ(b->symbol(), ui::Symbol::stop);
    hover(b, true);
    EXPECT_DOUBLE_EQ(b->viewAlpha(), 0.8);
    hover(b, false);
    EXPECT_DOUBLE_EQ(b->viewAlpha(), 1.0);
    // The state colour stays through hovering until recording starts again.
    pill->setProcessing();
    hover(b, true);
    hover(b, false);
    // After processing starts, hovering in and out keeps the orange background, and the microphone
    // symbol is back.
    EXPECT_TRUE(colorNear(b->backgroundColor(), ui::colors::systemOrange()));
    EXPECT_EQ(b->symbol(), ui::Symbol::microphone);
}

using ScreenshotPreview = test::PillFixture;

// Each image is scaled to fit 180 x 120 with its aspect kept, small ones scaled up: 1600 x 1000 at
// 0.1125 gives 180 x 113, 1000 x 1600 at 0.075 gives 75 x 120, and 10 x 10 at 12 gives 120 x 120.
// The panel is centred on the button and placed 8 past the pill's maxY.
TEST_F(ScreenshotPreview, FitsIn180By120AboveTheScreenshotButton) {
    struct Case {
        QSize image;
        double w, h;
    };
    for (const Case& c : {Case{{1600, 1000}, 180, 113}, Case{{1000, 1600}, 75, 120},
                          Case{{10, 10}, 120, 120}, Case{{3000, 100}, 180, 6}}) {
        QImage image(c.image, QImage::Format_RGB32);
        image.fill(Qt::red);
        pill->showScreenshotPreview(image);
        ASSERT_NE(pill->previewPanel(), nullptr);
        const Rect pillFrame = pill->currentFrame();
        const Rect button = pill->screenshotButtonScreenFrame();
        EXPECT_TRUE(rectNear(pill->previewPanel()->frame(),
                             {button.midX() - c.w / 2, pillFrame.maxY() + 8, c.w, c.h}))
            << c.image.width() << "x" << c.image.height();
    }
}

// A sized image shows a preview even unfilled. A null QImage removes it and schedules no dismissal
// of its own.
TEST_F(ScreenshotPreview, AnEmptyImageShowsNothing) {
    QImage image(100, 100, QImage::Format_RGB32);
    pill->showScreenshotPreview(image);
    ASSERT_NE(pill->previewPanel(), nullptr);
    pill->showScreenshotPreview(QImage());
    EXPECT_EQ(pill->previewPanel(), nullptr);
    EXPECT_EQ(queue.scheduledCount(), 1); // only the first one's dismissal
}

// Each preview schedules its own dismissal. When the first one's runs after the second is shown,
// it leaves the second in place until that one's own dismissal removes it.
TEST_F(ScreenshotPreview, ASecondPreviewReplacesTheFirstWhoseDismissalLeavesItAlone) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    pill->showScreenshotPreview(image);
    QPointer<ImagePreviewPanel> first = pill->previewPanel();
    queue.advance(1.0);
    pill->showScreenshotPreview(image);
    ImagePreviewPanel* second = pill->previewPanel();
    ASSERT_NE(second, first.data());
    EXPECT_FALSE(first && first->isVisible());
    queue.advance(1.0); // the first one's dismissal
    EXPECT_EQ(pill->previewPanel(), second);
    EXPECT_TRUE(second->isVisible());
    queue.advance(1.0); // the second one's
    EXPECT_EQ(pill->previewPanel(), nullptr);
}
