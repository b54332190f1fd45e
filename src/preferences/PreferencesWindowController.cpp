#include "preferences/PreferencesWindowController.h"

#include "mainwindow/CardView.h"
#include "mainwindow/LoginSwitch.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "ui/Colors.h"
#include "ui/FontStyle.h"
#include "ui/ViewFrames.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace quorvane {

namespace c = ui::colors;

namespace {

const QColor kBackground = ui::rgb(0.055, 0.055, 0.07);
constexpr int kCardInset = 20;

QLabel* text(const QString& content, double size, QFont::Weight weight, const QColor& color,
             QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setFont(ui::FontStyle::system(size, weight).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A thin line between two rows of a card.
QWidget* rule(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, c::white(0.065));
    line->setPalette(palette);
    return line;
}

} // namespace

PreferencesWindowController::PreferencesWindowController(Services services, QObject* parent)
    : QObject(parent)
    , s_(services) {
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setObjectName(QStringLiteral("quorvane-preferences-window"));
    window_->setWindowTitle(QStringLiteral("Quorvane Preferences"));
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, kBackground);
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(window_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(window_);
    scroll->setObjectName(QStringLiteral("preferences-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("preferences-content"));
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(6);
    column->addWidget(text(QStringLiteral("Preferences"), 22, QFont::Bold, c::white(), content));
    column->addWidget(text(QStringLiteral("How Quorvane listens and writes."), 12.5, QFont::Normal,
                           c::white(0.48), content));
    sectionsLayout_ = new QVBoxLayout;
    sectionsLayout_->setSpacing(8);
    column->addLayout(sectionsLayout_);
    column->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on
    // Rows that grow or shrink later (a list's editor) resize the window to fit.
    content->installEventFilter(this);
    content_ = content;
    window_->resize(W, 200);
}

PreferencesWindowController::~PreferencesWindowController() {
    if (content_)
        content_->removeEventFilter(this);
    delete window_.data();
}

PreferencesWindowController::Section& PreferencesWindowController::section(const QString& title) {
    for (Section& s : sections_)
        if (s.title == title)
            return s;
    QWidget* parent = sectionsLayout_->parentWidget();
    sectionsLayout_->addSpacing(14);
    sectionsLayout_->addWidget(text(title.toUpper(), 11, QFont::DemiBold, c::white(0.36), parent));
    auto* card = new CardView(false, parent);
    card->setObjectName(QStringLiteral("preferences-section-") + title);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(kCardInset, 14, kCardInset, 14);
    rows->setSpacing(12);
    sectionsLayout_->addWidget(card);
    sections_.append({title, card, rows, {}});
    return sections_.last();
}

QWidget* PreferencesWindowController::makeRow(Section& s, const QString& title) {
    if (!s.rowTitles.isEmpty())
        s.rows->addWidget(rule(s.card));
    auto* row = new QWidget(s.card);
    row->setObjectName(QStringLiteral("preferences-row-") + title);
    s.rows->addWidget(row);
    s.rowTitles.append(title);
    return row;
}

QWidget* PreferencesWindowController::addRow(const QString& sectionTitle, const QString& title,
                                             const QString& detail, QWidget* control) {
    QWidget* row = makeRow(section(sectionTitle), title);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    auto* words = new QVBoxLayout;
    words->setSpacing(3);
    words->addWidget(text(title, 13, QFont::DemiBold, c::white(0.86), row));
    if (!detail.isEmpty())
        words->addWidget(text(detail, 11.5, QFont::Normal, c::white(0.45), row));
    line->addLayout(words, 1);
    control->setParent(row);
    line->addWidget(control, 0, Qt::AlignVCenter);
    fitToContent();
    return row;
}

QWidget* PreferencesWindowController::addWideRow(const QString& sectionTitle, const QString& title,
                                                 const QString& detail, QWidget* content) {
    QWidget* row = makeRow(section(sectionTitle), title);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(text(title, 13, QFont::DemiBold, c::white(0.86), row));
    if (!detail.isEmpty())
        column->addWidget(text(detail, 11.5, QFont::Normal, c::white(0.45), row));
    column->addSpacing(6);
    content->setParent(row);
    column->addWidget(content);
    fitToContent();
    return row;
}

LoginSwitch* PreferencesWindowController::addSwitchRow(const QString& sectionTitle,
                                                       const QString& title, const QString& detail,
                                                       bool on,
                                                       std::function<void(bool)> onChange) {
    auto* toggle = new LoginSwitch;
    toggle->setObjectName(QStringLiteral("preferences-switch-") + title);
    toggle->setFixedSize(42, 24);
    toggle->setChecked(on);
    toggle->setAccessibleName(title);
    connect(toggle, &QAbstractButton::toggled, this,
            [onChange = std::move(onChange)](bool checked) {
                if (onChange)
                    onChange(checked);
            });
    addRow(sectionTitle, title, detail, toggle);
    return toggle;
}

void PreferencesWindowController::fitToContent() {
    // The window grows with its rows up to the screen's height; beyond that it scrolls.
    QWidget* content = sectionsLayout_->parentWidget();
    content->layout()->activate();
    const int wanted =
        content->hasHeightForWidth() ? content->heightForWidth(W) : content->sizeHint().height();
    int limit = 900;
    if (const auto main = s_.screens.mainScreen())
        limit = int(main->visibleFrame.height) - 40;
    const int height = std::clamp(wanted, 200, std::max(limit, 200));
    if (window_->size() != QSize(W, height))
        window_->resize(W, height);
}

void PreferencesWindowController::show() {
    if (!window_)
        return;
    if (onWillShow)
        onWillShow();
    if (!placed_) {
        // Centred on the main screen the first time; afterwards where the user left it.
        placed_ = true;
        fitToContent();
        Rect area{0, 0, double(W), double(window_->height())};
        if (const auto main = s_.screens.mainScreen())
            area = main->visibleFrame;
        const Rect frame{area.midX() - W / 2.0, area.midY() - window_->height() / 2.0, double(W),
                         double(window_->height())};
        window_->move(ui::primaryScreenSpace().toQt(frame).topLeft().toPoint());
    }
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
    activation_.activate(window_);
}

bool PreferencesWindowController::isVisible() const {
    return window_ && window_->isVisible();
}

bool PreferencesWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (content_ && watched == content_ && event->type() == QEvent::LayoutRequest) {
        // After the layout has taken the request: its new size hint is ready then.
        QPointer<PreferencesWindowController> self(this);
        QMetaObject::invokeMethod(
            this, [self] { self ? self->fitToContent() : void(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

QStringList PreferencesWindowController::sectionTitles() const {
    QStringList titles;
    for (const Section& s : sections_)
        titles << s.title;
    return titles;
}

QStringList PreferencesWindowController::rowTitles(const QString& sectionTitle) const {
    for (const Section& s : sections_)
        if (s.title == sectionTitle)
            return s.rowTitles;
    return {};
}

} // namespace quorvane
