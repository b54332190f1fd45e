/*
 * Keeps this run's finished transcripts and the live one, and mirrors them as rows of views in a
 * floating panel. updateLive and finalizeLive change the entries, and most changes end in
 * rebuildRows, which deletes every row's views and makes new ones from allRows. Index 0 is the
 * oldest entry and the live entry comes last, with no copy button. open, toggle and updatePosition
 * show or place the panel. Each copy button's tooltip carries the full entry, which copyTapped
 * puts on the pasteboard.
 */
#include "pill/HistoryWindowController.h"

#include "pill/HistoryRowButton.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Screens.h"
#include "ui/Characters.h"
#include "ui/Colors.h"
#include "ui/FloatingPanel.h"
#include "ui/RoundedBackground.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"

#include <algorithm>

namespace quorvane {

HistoryWindowController::HistoryWindowController(MainQueue& queue, const Screens& screens,
                                                 Pasteboard& pasteboard, QObject* parent)
    : QObject(parent)
    , queue_(queue)
    , screens_(screens)
    , pasteboard_(pasteboard) {
    buildPanel();
}

HistoryWindowController::~HistoryWindowController() {
    // The panel is made without a Qt parent in buildPanel, so it is deleted by hand. If it is
    // already gone the QPointer yields null, and deleting null does nothing.
    delete panel_.data();
}

QString HistoryWindowController::trimmed(const QString& text) {
    // Only space and tab count as blank, so a transcript ending in a line break keeps it.
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    // end > begin keeps the two loops from crossing, so an all-blank text gives an empty string.
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

double HistoryWindowController::fade(int age) {
    // Each row below the top loses 0.11 of opacity, floored at 0.22. Age 0 gives 1.0 and age 3
    // gives 0.67; age 8 would give 0.12, so it gets 0.22.
    return std::max(1.0 - 0.11 * age, 0.22);
}

QString HistoryWindowController::displayedRowText(const QString& text) {
    // Up to 42 characters pass whole. From 43 on, the text is cut to 39 characters plus an
    // ellipsis, so a cut row shows 40.
    if (ui::characterCount(text) < 43)
        return text;
    return ui::characterPrefix(text, 39) + QChar(0x2026);
}

void HistoryWindowController::updateLive(const QString& text) {
    const QString value = trimmed(text);
    // An unchanged trimmed text does nothing, so partial results that differ only in edge blanks
    // cause no rebuild.
    if (value == liveEntry_)
        return;
    const bool hadLive = !liveEntry_.isEmpty();
    liveEntry_ = value;
    // A new word of the live text changes only its own row: the other rows' copy buttons stay
    // the same widgets, so a click begun on one before a partial result is not lost.
    if (hadLive && !value.isEmpty() && !rows_.isEmpty() && rows_.back().text) {
        rows_.back().text->setText(displayedRowText(value));
        return;
    }
    // Reached when the live row appears, when it disappears, or when no row views exist yet. The
    // row count changes then, so every view is made anew.
    rebuildRows();
}

void HistoryWindowController::finalizeLive(const QString& text) {
    const QString value = trimmed(text);
    // An empty final text adds no entry, yet the live row is still cleared and the rows rebuilt.
    if (!value.isEmpty()) {
        completedEntries_.append(value);
        // Keeps at most maxCompleted (9) entries by dropping the oldest, so the tenth finished
        // transcript pushes out the first.
        while (completedEntries_.size() > maxCompleted)
            completedEntries_.removeFirst();
    }
    liveEntry_.clear();
    rebuildRows();
}

bool HistoryWindowController::hasContent() const {
    return !completedEntries_.isEmpty() || !liveEntry_.isEmpty();
}

bool HistoryWindowController::toggle() {
    if (isVisible_) {
        close();
        return false;
    }
    open();
    // open refuses when there is nothing to show, so the result reports the state afterwards, not
    // the request.
    return isVisible_;
}

void HistoryWindowController::open() {
    // An empty history never opens, and isVisible_ stays false.
    if (!hasContent())
        return;
    rebuildRows();
    isVisible_ = true;
    panel_->orderFront();
}

void HistoryWindowController::close() {
    isVisible_ = false;
    panel_->orderOut();
}

void HistoryWindowController::updatePosition(const Rect& pill) {
    // Lines up right edges: the panel's left edge is the pill's right edge minus the panel width.
    double x = pill.maxX() - panelW;
    std::optional<ScreenInfo> screen;
    // The first screen whose frame meets the pill wins; with none, the main screen is used. With
    // no screen at all, x stays unclamped.
    for (const auto& candidate : screens_.screens()) {
        if (candidate.frame.intersects(pill)) {
            screen = candidate;
            break;
        }
    }
    if (!screen)
        screen = screens_.mainScreen();
    if (screen) {
        const Rect& visible = screen->visibleFrame;
        // Clamped 4 points inside the visible frame's right edge, then its left edge. The left
        // test comes last, so on a screen narrower than the panel plus 8 the left margin wins.
        x = std::min(x, visible.maxX() - panelW - 4);
        if (x < visible.minX() + 4)
            x = visible.minX() + 4;
    }
    // The height counts at least one row: n rows give n*36+16. For example, 3 rows give 124 and an
    // empty history gives 52.
    const double n = double(allRows().size());
    // maxY plus 6 puts the panel above the pill in these bottom-up coordinates.
    panel_->setFrame({x, pill.maxY() + 6, panelW, std::max(n, 1.0) * rowH + 2 * vPad});
    // A visible panel is brought to the front again after the move; a hidden one is only moved.
    if (isVisible_)
        panel_->orderFront();
}

void HistoryWindowController::buildPanel() {
    // The height is set anew by each rebuildRows.
    panel_ = new ui::FloatingPanel({0, 0, panelW, 10});
    panel_->setWindowTitle(QStringLiteral("Quorvane history"));
    bgView_ = new ui::RoundedBackground;
    bgView_->setCornerRadius(hPad);
    bgView_->setFillColor(ui::colors::panelDark(0.97));
    bgView_->setBorderWidth(1);
    bgView_->setBorderColor(ui::colors::white(0.09));
    panel_->setContentView(bgView_);
}

QStringList HistoryWindowController::allRows() const {
    QStringList rows = completedEntries_;
    if (!liveEntry_.isEmpty())
        rows.append(liveEntry_);
    return rows;
}

void HistoryWindowController::rebuildRows() {
    // Every row's views are deleted first, so pointers taken from rowViews() before a rebuild
    // dangle afterwards. The delayed flash in copyTapped holds a QPointer for this reason.
    for (const auto& row : rows_) {
        delete row.dot;
        delete row.copyButton;
        delete row.text;
    }
    rows_.clear();

    const QStringList rows = allRows();
    const int n = int(rows.size());
    const double height = std::max(n, 1) * rowH + 2 * vPad;
    panel_->setContentSize(panelW, height);
    ui::placeView(bgView_, {0, 0, panelW, height});
    // With no rows, the emptied and resized panel is closed rather than shown.
    if (n == 0) {
        close();
        return;
    }

    for (int i = 0; i < n; ++i) {
        const QString& text = rows[i];
        // Age counts from the top. The last row has age 0 and fade 1.0; with nine finished entries
        // plus a live one, the first row has age 9.
        const int age = n - 1 - i;
        const double y = vPad + rowH * i;
        const double w = fade(age);
        // Only the last row can be live, and only while liveEntry_ is set. Otherwise the last row
        // is the newest finished entry, yet still the top.
        const bool isLive = !liveEntry_.isEmpty() && i == n - 1;
        const bool isTop = i == n - 1;
        HistoryRowViews views;

        views.dot = new ui::RoundedBackground(bgView_);
        ui::placeView(views.dot, {hPad, y + 16.5, 5, 5});
        views.dot->setCornerRadius(2.5);
        // The live dot is green. Finished dots fade with their row, from 0.7 of the accent at age
        // 0.
        views.dot->setFillColor(isLive ? ui::colors::systemGreen() : ui::colors::accent(0.7 * w));
        views.dot->show();

        // The live row gets no copy button, so copyTapped is only reached for finished entries.
        if (!isLive) {
            auto* button = new HistoryRowButton(bgView_);
            ui::placeView(button, {298, y + 7, 28, 22});
            button->setContentTint(ui::colors::white(0.6 * w));
            // The tooltip holds the whole entry, and copyTapped reads it back, so the cut at 39
            // characters never reaches the pasteboard.
            button->setToolTip(text);
            // The captured raw button is deleted with its row, and Qt drops the connection when
            // the sender is destroyed.
            connect(button, &QPushButton::clicked, this, [this, button] { copyTapped(button); });
            button->show();
            views.copyButton = button;
        }

        views.text = new ui::TextLabel(bgView_);
        // Without a copy button the live text extends over the button's place: 299 points wide
        // instead of 267.
        ui::placeView(views.text, {27, y + 5, isLive ? 299.0 : 267.0, 28});
        views.text->setText(displayedRowText(text));
        // Only the top row is heavier: DemiBold when live, Medium when finished. Lower rows are
        // Normal.
        const QFont::Weight weight =
            !isTop ? QFont::Normal : (isLive ? QFont::DemiBold : QFont::Medium);
        views.text->setFontStyle(ui::FontStyle::system(12.5, weight));
        views.text->setColor(isLive ? ui::colors::systemGreen(0.9) : ui::colors::white(w));
        views.text->setTruncation(ui::TextLabel::Truncation::head);
        views.text->show();

        rows_.append(views);
    }
}

void HistoryWindowController::copyTapped(HistoryRowButton* sender) {
    if (!sender)
        return;
    // The full text comes from the tooltip set in rebuildRows; an empty tooltip copies nothing.
    const QString text = sender->toolTip();
    if (text.isEmpty())
        return;
    pasteboard_.clear();
    pasteboard_.setString(text);
    // Flashes green, then after the 0.8 delay settles at 0.4 white, not back at its earlier fade
    // tint.
    sender->setContentTint(ui::colors::systemGreen(0.8));
    // A rebuild may delete the button before the delay ends. The QPointer is null then, and the
    // callback does nothing.
    QPointer<HistoryRowButton> button(sender);
    queue_.after(0.8, [button] {
        if (button)
            button->setContentTint(ui::colors::white(0.4));
    });
}

} // namespace quorvane
