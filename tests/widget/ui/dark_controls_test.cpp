// The controls on the dark cards, as a user meets them: what they show, and that a click
// where they are drawn reaches them.
#include "ui/DarkControls.h"
#include "widgets/UserPointer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// The window's pixel at point, drawn on a dark card colour.
QColor pixel(QWidget* window, QPoint point) {
    // QWidget::grab renders at the device pixel ratio, so a logical point is scaled to image
    // pixels; at ratio 2 the point (4, 10) is read at (8, 20).
    return window->grab().toImage().pixelColor(point * window->devicePixelRatio());
}

// Makes a top-level window painted in the dark card colour (20, 20, 24) through its palette and
// auto-filled background; each test holds it in a unique_ptr, and the children parented to it go
// with it.
QWidget* darkWindow() {
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(20, 20, 24));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    return window;
}

} // namespace

// The 1000-pixel content in a 200-pixel area needs a vertical bar, and the visible fraction of
// 200/1000 gives the handle a fifth of the track.
TEST(DarkControls, TheThinScrollerIsEightPixelsAndAClickBelowItsHandlePagesDown) {
    std::unique_ptr<QWidget> window(darkWindow());
    window->resize(200, 200);
    auto* area = new QScrollArea(window.get());
    area->setGeometry(0, 0, 200, 200);
    area->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setFixedSize(180, 1000);
    area->setWidget(content);
    // With the content unfilled, only the card and the bar are painted, so the pixel checks below
    // see nothing else.
    content->setAutoFillBackground(false);
    ui::makeThinScrollBars(area);
    window->show();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 8);
    // The handle is drawn at the top, a fifth of the height; below it the card shows.
    const int x = bar->mapTo(window.get(), QPoint(4, 0)).x();
    // The card's lightness is (24 + 20) / 2 = 22, so above 40 means the handle is drawn here and
    // below 30 means bare card.
    EXPECT_GT(pixel(window.get(), {x, 10}).lightness(), 40);
    EXPECT_LT(pixel(window.get(), {x, 150}).lightness(), 30);
    // The click must report success before the value is read; starting from 0, one page down
    // leaves the value at exactly one pageStep.
    ASSERT_TRUE(test::clickAsUserAt(bar, bar->mapFrom(window.get(), QPoint(x, 150))));
    EXPECT_EQ(bar->value(), bar->pageStep());
}

TEST(DarkControls, AClickOnTheRoundMarkChoosesItAndTheMarkShowsTheChoice) {
    std::unique_ptr<QWidget> window(darkWindow());
    auto* column = new QVBoxLayout(window.get());
    auto* press = new QRadioButton(QStringLiteral("Press to start and stop"));
    auto* hold = new QRadioButton(QStringLiteral("Hold to talk"));
    for (QRadioButton* button : {press, hold}) {
        ui::makeDarkRadioButton(button);
        column->addWidget(button);
    }
    press->setChecked(true);
    window->show();
    // Takes the indicator rectangle the style reports for this button, requires it to be 16 by 16,
    // and returns its centre in window coordinates.
    const auto markCentre = [&](QRadioButton* button) {
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect mark =
            button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
        EXPECT_EQ(mark.size(), QSize(16, 16));
        return button->mapTo(window.get(), mark.center());
    };
    // A chosen mark's centre is pure white; an unchosen one stays dark, below lightness 60.
    EXPECT_EQ(pixel(window.get(), markCentre(press)), QColor(Qt::white));
    EXPECT_LT(pixel(window.get(), markCentre(hold)).lightness(), 60);
    // The click lands on the mark itself, not on the label text, and exclusivity within the shared
    // parent unchecks the other button.
    ASSERT_TRUE(test::clickAsUserAt(hold, hold->mapFrom(window.get(), markCentre(hold))));
    EXPECT_TRUE(hold->isChecked());
    EXPECT_FALSE(press->isChecked());
    EXPECT_EQ(pixel(window.get(), markCentre(hold)), QColor(Qt::white));
}

TEST(DarkControls, AFieldsBorderShowsFocusAndProblemsAndItsTextStartsInside) {
    std::unique_ptr<QWidget> window(darkWindow());
    window->resize(300, 80);
    auto* field = new QLineEdit(QStringLiteral("teh"), window.get());
    auto* other = new QLineEdit(window.get());
    field->setGeometry(10, 10, 200, 28);
    other->setGeometry(10, 45, 200, 28);
    ui::makeDarkLineEdit(field);
    ui::makeDarkLineEdit(other);
    window->show();
    // Focus only reaches a widget in the active window, so without this the hasFocus assertion
    // below would fail.
    QApplication::setActiveWindow(window.get());
    // The other field takes focus first, so the border is first read on an unfocused field.
    other->setFocus();
    const QPoint border = field->mapTo(window.get(), QPoint(100, 0));
    const auto hue = [&] { return pixel(window.get(), border).hue(); };
    const QColor plain = pixel(window.get(), border);
    // Saturation below 20 means a near-grey hairline rather than a coloured border.
    EXPECT_LT(plain.saturation(), 20) << "a plain field has a white hairline";

    field->setFocus(); // the window system moves the focus; this is what the field shows then
    ASSERT_TRUE(field->hasFocus());
    // Hues are compared within 10 degrees, which tolerates blending along the hairline.
    EXPECT_NEAR(hue(), QColor(115, 89, 242).hue(), 10) << "the focused field's border";

    ui::setDarkLineEditProblem(field, true);
    EXPECT_NEAR(hue(), QColor(255, 158, 10).hue(), 10) << "a problem's border";
    // Clearing the problem returns the border to the focus colour because the field still has
    // focus.
    ui::setDarkLineEditProblem(field, false);
    EXPECT_NEAR(hue(), QColor(115, 89, 242).hue(), 10);

    // With the cursor at position 0, its rectangle marks where the text begins, which must be at
    // least 9 pixels in.
    field->setCursorPosition(0);
    EXPECT_GE(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), 9)
        << "the text starts inside the padding";
}

TEST(DarkControls, TheComboBoxShowsItsChoiceInsideItsRoundFieldAndDimsRowsThatCannotBeChosen) {
    std::unique_ptr<QWidget> window(darkWindow());
    window->resize(300, 60);
    auto* box = new QComboBox(window.get());
    box->setGeometry(10, 10, 260, 34);
    auto* model = new QStandardItemModel(box);
    for (const char* name : {"Built-in Speech English (US)", "Whisper Tiny (download first)"})
        model->appendRow(new QStandardItem(QString::fromLatin1(name)));
    // The second row is disabled so the view's disabled text colour can be checked.
    model->item(1)->setEnabled(false);
    box->setModel(model);
    ui::makeDarkComboBox(box, 12, 12);
    window->show();
    // The field's rounded corner leaves the card showing; its inside is lighter than the card.
    EXPECT_EQ(pixel(window.get(), box->mapTo(window.get(), QPoint(0, 0))), QColor(20, 20, 24));
    EXPECT_GT(pixel(window.get(), box->mapTo(window.get(), QPoint(130, 30))).lightness(),
              QColor(20, 20, 24).lightness());
    // The text is drawn, in light colour, from the inset on.
    const QImage image = box->grab().toImage();
    int lightest = 0;
    // This loop runs over image pixels, so the 12-pixel inset is scaled by the device pixel ratio.
    for (int x = 0; x < 12 * box->devicePixelRatio(); ++x)
        for (int y = 0; y < image.height(); ++y)
            lightest = std::max(lightest, image.pixelColor(x, y).lightness());
    EXPECT_LT(lightest, 100) << "nothing drawn before the text inset";
    lightest = 0;
    // The second scan walks logical x from 12 to 59 along the middle row, scaling each x to image
    // pixels.
    for (int x = 12; x < 60; ++x)
        lightest = std::max(
            lightest,
            image.pixelColor(x * int(box->devicePixelRatio()), image.height() / 2).lightness());
    EXPECT_GT(lightest, 180) << "the current choice's text";
    // Disabled rows are dimmed through a lower alpha than active text, and the list's base colour
    // stays dark.
    const QPalette list = box->view()->palette();
    EXPECT_LT(list.color(QPalette::Disabled, QPalette::Text).alpha(),
              list.color(QPalette::Active, QPalette::Text).alpha());
    EXPECT_LT(list.color(QPalette::Base).lightness(), 40);
}
