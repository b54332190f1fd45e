// The onboarding window's views: the window, the four pages and the dots.
#include "mainwindow/SymbolView.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/Screens.h"
#include "platform/Words.h"
#include "ui/AppWindow.h"
#include "ui/Colors.h"
#include "ui/Icons.h"
#include "ui/MainButton.h"
#include "ui/RoundedBackground.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace quorvane {
namespace c = ui::colors;
namespace {

// The window's fill, given to makeAppWindow.
const QColor kBackground = ui::rgb(0.067, 0.067, 0.078);

// Returns the same pointer with its own type, so creating, placing and keeping a view fit in one
// expression.
template <typename View> View* placed(View* view, const Rect& frame) {
    ui::placeView(view, frame);
    return view;
}

// A one-line label, centred unless told otherwise.
ui::TextLabel* label(QWidget* parent, const Rect& frame, const QString& text, double size,
                     QFont::Weight weight, const QColor& color,
                     Qt::Alignment alignment = Qt::AlignHCenter) {
    auto* l = new ui::TextLabel(parent);
    l->setText(text);
    l->setFontStyle(ui::FontStyle::system(size, weight));
    l->setColor(color);
    l->setAlignment(alignment);
    return placed(l, frame);
}

// A wrapped, centred label of several lines.
QLabel* paragraph(QWidget* parent, const Rect& frame, const QString& text, double size,
                  const QColor& color) {
    // QLabel is a QWidget child of parent, so Qt deletes it with its parent; callers may drop the
    // pointer.
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(ui::FontStyle::system(size, QFont::Normal).toFont());
    // The colour goes in through the WindowText role, which QLabel draws its text with.
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return placed(l, frame);
}

ui::RoundedBackground* card(QWidget* parent, const Rect& frame) {
    auto* v = new ui::RoundedBackground(parent);
    v->setCornerRadius(16);
    v->setFillColor(ui::rgb(0.105, 0.105, 0.105));
    v->setBorderColor(c::white(0.055));
    v->setBorderWidth(1);
    return placed(v, frame);
}

void separator(QWidget* parent, double y) {
    auto* line = new ui::RoundedBackground(parent);
    line->setFillColor(c::white(0.06));
    // The line runs from x 22 to 410: an inset of 22 on each side of the 432-wide cards it is used
    // in.
    placed(line, Rect{22, y, 388, 1});
}

// The app tile: a rounded gradient square with a white microphone.
class AppTile : public QWidget {
public:
    AppTile(QWidget* parent, double radius, double symbol)
        : QWidget(parent)
        , radius_(radius)
        , symbol_(symbol) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs diagonally from the bottom-left corner, in widget coordinates, to the
        // top-right corner.
        QLinearGradient g(QPointF(0, height()), QPointF(width(), 0));
        g.setColorAt(0, c::accent());
        g.setColorAt(1, ui::rgb(0.655, 0.545, 0.98));
        QPainterPath path;
        path.addRoundedRect(rect(), radius_, radius_);
        p.fillPath(path, g);
        // The symbol box is centred: for the 96-wide tile with symbol 30 it starts at (33, 33).
        const QRectF box((width() - symbol_) / 2, (height() - symbol_) / 2, symbol_, symbol_);
        ui::drawSymbol(p, ui::Symbol::microphone, box, Qt::white);
    }

private:
    double radius_;
    double symbol_;
};

// The folder tile the program is moved into.
class FolderTile : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor blue = ui::rgb(0.33, 0.62, 0.98);
        QPainterPath tab;
        // Fixed coordinates for a 96 by 96 widget. The tab is filled first, so the body, which
        // starts at y 22, covers the tab's lower part from 22 to 32.
        tab.addRoundedRect(QRectF(8, 14, 36, 18), 5, 5);
        p.fillPath(tab, blue.darker(115));
        QPainterPath body;
        body.addRoundedRect(QRectF(6, 22, 84, 62), 9, 9);
        p.fillPath(body, blue);
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        // Three white strokes: two legs meeting at (48, 44) and a crossbar at y 56.
        p.drawLine(QPointF(36, 62), QPointF(48, 44));
        p.drawLine(QPointF(48, 44), QPointF(60, 62));
        p.drawLine(QPointF(40, 56), QPointF(56, 56));
    }
};

void shadow(QWidget* view, const QColor& color, double radius, double dy) {
    auto* effect = new QGraphicsDropShadowEffect(view);
    effect->setColor(color);
    // The blur is twice the given radius. setOffset(0, -dy) flips the sign, so the callers' dy of
    // -6 gives +6, which moves the shadow down in Qt's widget coordinates.
    effect->setBlurRadius(radius * 2);
    effect->setOffset(0, -dy);
    // A widget holds one graphics effect, and setting this one replaces any earlier effect on the
    // view.
    view->setGraphicsEffect(effect);
}

} // namespace

ChevronView::ChevronView(QWidget* parent)
    : QWidget(parent) {
    // Mouse events pass through to the views beneath, so the chevrons never take clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChevronView::setOpacity(double opacity) {
    // An unchanged opacity skips the repaint.
    if (opacity_ == opacity)
        return;
    opacity_ = opacity;
    update();
}

void ChevronView::paintEvent(QPaintEvent*) {
    // Zero or negative opacity paints nothing at all.
    if (opacity_ <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c::white(opacity_), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double w = width(), h = height();
    // The points are fractions of the size: for a 20 by 20 view they are (7, 4), (13.6, 10) and
    // (7, 16), an arrow pointing right.
    p.drawPolyline(QPolygonF(
        {QPointF(w * 0.35, h * 0.2), QPointF(w * 0.68, h * 0.5), QPointF(w * 0.35, h * 0.8)}));
}

void OnboardingWindowController::buildWindow() {
    // The filter sees the close, from the title bar or finish().
    QWidget* window = ui::makeAppWindow(QStringLiteral("quorvane-onboarding"), W, H, kBackground,
                                        s_.screens, this);
    window_ = window;

    // content_ fills the window and parents the pages, the header glow, the chevrons and the dots.
    content_ = placed(new QWidget(window), Rect{0, 0, W, H});
    // The header's glow: the accent fading out downwards.
    auto* header = new QLabel(content_);
    // The glow is painted once into a W by 280 pixmap, not on every paint. It goes from
    // accent(0.1) at its top row to transparent at its bottom row.
    QPixmap glow(int(W), 280);
    glow.fill(Qt::transparent);
    {
        QPainter p(&glow);
        QLinearGradient g(0, 0, 0, 280);
        g.setColorAt(0, c::accent(0.1));
        g.setColorAt(1, Qt::transparent);
        p.fillRect(glow.rect(), g);
    }
    header->setPixmap(glow);
    placed(header, Rect{0, 320, W, 280});
}

QWidget* OnboardingWindowController::addPage() {
    // Every page has the same full-size frame on content_. pages_ keeps them in the order they
    // were added, and buildDots counts only the pages added before it runs.
    auto* page = placed(new QWidget(content_), Rect{0, 0, W, H});
    pages_.append(page);
    return page;
}

MainButton* OnboardingWindowController::accentButton(QWidget* page, const QString& title,
                                                     double width, double x, double y,
                                                     void (OnboardingWindowController::*action)()) {
    MainButton::Look look;
    look.fill = c::accent();
    look.border = Qt::transparent;
    look.cornerRadius = 14;
    look.font = ui::FontStyle::system(15, QFont::DemiBold);
    look.tint = Qt::white;
    auto* button = placed(new MainButton(title, look, page), Rect{x, y, width, 46});
    button->setActivatesOnReturn(true);
    // No shadow: the button's one graphics effect is its opacity (dimmed while moving).
    connect(button, &QAbstractButton::clicked, this, action);
    return button;
}

void OnboardingWindowController::buildMoveToAppsPage() {
    QWidget* page = addPage();
    label(page, Rect{44, 490, 432, 34}, QStringLiteral("Move to Applications"), 24, QFont::Bold,
          Qt::white);
    paragraph(page, Rect{44, 440, 432, 40},
              QStringLiteral("For the best experience, Quorvane\nshould be installed for "
                             "your account."),
              14, c::white(0.45));
    // The tile and the folder tile share the 96 by 96 size and y 290, so the two stand level with
    // the chevrons between them.
    auto* tile = placed(new AppTile(page, 22, 30), Rect{92, 290, 96, 96});
    shadow(tile, c::accent(0.4), 18, -6);
    label(page, Rect{82, 266, 116, 21}, QStringLiteral("Quorvane"), 11, QFont::Medium,
          c::white(0.5));
    for (int i = 0; i < 3; ++i) {
        // Chevrons at x 236, 254 and 272, each 20 wide, fill 236 to 292, between the tile ending
        // at 188 and the folder starting at 332. They are children of content_, not of the page,
        // and are kept in moveArrowLayers_.
        auto* chevron = placed(new ChevronView(content_), Rect{236 + 18.0 * i, 328, 20, 20});
        moveArrowLayers_.append(chevron);
    }
    auto* folder = placed(new FolderTile(page), Rect{332, 290, 96, 96});
    shadow(folder, QColor(0, 0, 0, 77), 8, -4);
    label(page, Rect{324, 266, 112, 21}, QStringLiteral("Applications"), 11, QFont::Medium,
          c::white(0.5));
    // Starts empty and hidden; nothing on this page shows it.
    moveStatusLabel_ = paragraph(page, Rect{44, 218, 432, 40}, QString(), 13, Qt::white);
    moveStatusLabel_->hide();
    moveButton_ = accentButton(page, QStringLiteral("Move to Applications"), 260, 130, 130,
                               &OnboardingWindowController::doMoveToApplications);
    // Only the move button joins pageButtons_; the Not Now button is kept apart in notNowButton_.
    pageButtons_.append(moveButton_);
    MainButton::Look quiet;
    quiet.fill = Qt::transparent;
    quiet.border = Qt::transparent;
    quiet.font = ui::FontStyle::system(13, QFont::Normal);
    quiet.tint = c::white(0.35);
    // quiet sets no cornerRadius, so it keeps Look's default.
    notNowButton_ =
        placed(new MainButton(QStringLiteral("Not Now"), quiet, page), Rect{170, 90, 180, 28});
    notNowButton_->setActivatesOnReturn(true);
    connect(notNowButton_, &QAbstractButton::clicked, this,
            &OnboardingWindowController::skipMoveToApps);
}

void OnboardingWindowController::buildWelcomePage() {
    QWidget* page = addPage();
    // A smaller tile than on the move page: 80 wide with a 26-point symbol.
    auto* icon = placed(new AppTile(page, 22, 26), Rect{220, 412, 80, 80});
    shadow(icon, c::accent(0.5), 20, -4);
    label(page, Rect{44, 350, 432, 38}, QStringLiteral("Welcome to Quorvane"), 28, QFont::Bold,
          Qt::white);
    paragraph(page, Rect{44, 250, 432, 80},
              QStringLiteral("Talk instead of typing.\nYour voice stays on your computer — "
                             "completely\nprivate and forever free."),
              15, c::white(0.5));
    // Each page appends its one main button, so pageButtons_ follows the order of pages_.
    pageButtons_.append(accentButton(page, QStringLiteral("Get Started"), 220, 150, 90,
                                     &OnboardingWindowController::nextPage));
}

void OnboardingWindowController::buildPermissionsPage() {
    QWidget* page = addPage();
    label(page, Rect{44, 496, 432, 38}, QStringLiteral("Grant Permissions"), 28, QFont::Bold,
          Qt::white);
    paragraph(page, Rect{44, 438, 432, 40},
              QStringLiteral("Quorvane needs three quick permissions.\nYou can change these in "
                             "Settings anytime."),
              14, c::white(0.5));
    QWidget* box = card(page, Rect{44, 174, 432, 250});
    struct Row {
        PermissionKind kind;
        QString title, subtitle;
        double base;
        void (OnboardingWindowController::*action)();
    };
    // Rows sit 80 apart. In each row the title is at base+10, the subtitle at base-10, the symbol
    // at base+4, the dot at base+7 and the Grant button at base.
    const Row rows[3] = {
        {PermissionKind::microphone, QStringLiteral("Microphone"),
         QStringLiteral("So Quorvane can hear you"), 210, &OnboardingWindowController::grantMic},
        {PermissionKind::speech, QStringLiteral("Speech Recognition"),
         QStringLiteral("To turn your voice into text"), 130,
         &OnboardingWindowController::grantSpeech},
        {PermissionKind::accessibility, QStringLiteral("Accessibility"),
         QStringLiteral("To paste text where you're typing"), 50,
         &OnboardingWindowController::grantAccess},
    };
    for (int i = 0; i < 3; ++i) {
        const Row& r = rows[i];
        // The main window's symbols, in the accent colour.
        auto* symbol =
            placed(new SymbolView(permissionSymbol(r.kind), c::accent(), QFont::Medium, box),
                   Rect{26, r.base + 4, 14, 14});
        symbol->setAccessibleDescription(permissionName(r.kind));
        label(box, Rect{54, r.base + 10, 272, 24}, r.title, 14, QFont::DemiBold, c::white(0.85),
              Qt::AlignLeft);
        label(box, Rect{54, r.base - 10, 272, 21}, r.subtitle, 11, QFont::Normal, c::white(0.35),
              Qt::AlignLeft);
        auto* dot = placed(new ui::RoundedBackground(box), Rect{326, r.base + 7, 8, 8});
        dot->setCornerRadius(4);
        dot->setFillColor(c::white(0.2));
        MainButton::Look look;
        look.fill = Qt::transparent;
        look.border = Qt::transparent;
        look.font = ui::FontStyle::system(14, QFont::DemiBold);
        look.tint = c::accent();
        auto* button =
            placed(new MainButton(QStringLiteral("Grant"), look, box), Rect{344, r.base, 66, 24});
        connect(button, &QAbstractButton::clicked, this, r.action);
        button->setActivatesOnReturn(true);
        // rows_ keeps each row's symbol, status dot and button in the order of rows[]: microphone,
        // speech, accessibility.
        rows_[i] = {symbol, dot, button};
    }
    // Midway between the rows: our labels centre their text, so the lines would cross the titles.
    separator(box, 182);
    separator(box, 102);
    pageButtons_.append(accentButton(page, QStringLiteral("Continue"), 220, 150, 90,
                                     &OnboardingWindowController::nextPage));
}

void OnboardingWindowController::buildHowToPage() {
    QWidget* page = addPage();
    label(page, Rect{44, 496, 432, 38}, QStringLiteral("You're all set!"), 28, QFont::Bold,
          Qt::white);
    label(page, Rect{44, 462, 432, 24}, QStringLiteral("Here's how to use Quorvane:"), 14,
          QFont::Normal, c::white(0.5));
    QWidget* box = card(page, Rect{44, 224, 432, 220});
    // QString(...) copies before replace, which changes the string in place. Each '+' gets spaces
    // around it, so Ctrl+Space shows as "Ctrl + Space". With no alternateToggle, the second line
    // points to the pill's microphone instead.
    const QString steps[3][2] = {
        {QStringLiteral("Click into any text field"),
         QStringLiteral("Any app — browser, Slack, Notes, anywhere")},
        {QStringLiteral("Press %1").arg(QString(s_.hotkeys.toggle).replace('+', " + ")),
         s_.hotkeys.alternateToggle.isEmpty()
             ? QStringLiteral("Or click the microphone on the pill to start recording")
             : QStringLiteral("Or %1 to start recording")
                   .arg(QString(s_.hotkeys.alternateToggle).replace('+', " + "))},
        {QStringLiteral("Press the hotkey again"),
         QStringLiteral("Your words are pasted right where you were typing")},
    };
    // Badges are 68 apart, each with its title 16 above its base and its subtitle 4 below it.
    const double badgeY[3] = {178, 110, 42};
    for (int i = 0; i < 3; ++i) {
        auto* badge = placed(new ui::RoundedBackground(box), Rect{22, badgeY[i], 28, 28});
        badge->setCornerRadius(14);
        badge->setFillColor(c::accent(0.15));
        badge->setBorderColor(c::accent(0.3));
        badge->setBorderWidth(1);
        // The number label is a child of the badge, so its frame (0, 0, 28, 28) is in the badge's
        // own coordinates and fills it.
        label(badge, Rect{0, 0, 28, 28}, QString::number(i + 1), 13, QFont::Bold,
              ui::rgb(0.655, 0.545, 0.98));
        label(box, Rect{62, badgeY[i] + 16, 348, 24}, steps[i][0], 14, QFont::DemiBold,
              c::white(0.85), Qt::AlignLeft);
        label(box, Rect{62, badgeY[i] - 4, 348, 21}, steps[i][1], 11, QFont::Normal, c::white(0.35),
              Qt::AlignLeft);
    }
    separator(box, 150);
    separator(box, 82);
    paragraph(page, Rect{44, 174, 432, 34},
              QStringLiteral("Look for a small floating pill at the bottom of your\nscreen — it "
                             "shows when Quorvane is listening."),
              12, c::white(0.4));
    pageButtons_.append(accentButton(page, QStringLiteral("Start Using Quorvane"), 240, 140, 90,
                                     &OnboardingWindowController::finish));
}

void OnboardingWindowController::buildDots() {
    const int n = int(pages_.size());
    // The dots are 7 wide with 10 between them, so n dots span 7n + 10(n - 1). With four pages
    // that is 58, starting at (W - 58) / 2 and stepping 17. With no pages the loop adds nothing.
    const double start = (W - (7.0 * n + 10.0 * (n - 1))) / 2;
    for (int i = 0; i < n; ++i) {
        // The dots sit on content_ rather than on any one page.
        auto* dot = placed(new ui::RoundedBackground(content_), Rect{start + 17.0 * i, 48, 7, 7});
        // A radius of half the 7-point size makes each dot a circle.
        dot->setCornerRadius(3.5);
        pageDots_.append(dot);
    }
}

} // namespace quorvane
