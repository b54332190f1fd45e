#pragma once

#include "platform/Geometry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace quorvane {

class HistoryRowButton;
class MainQueue;
class Pasteboard;
class Screens;
namespace ui {
class FloatingPanel;
class RoundedBackground;
class TextLabel;
} // namespace ui

// The views of one history row, bottom to top in rowViews().
struct HistoryRowViews {
    ui::RoundedBackground* dot = nullptr;
    HistoryRowButton* copyButton = nullptr; // absent on the live row
    ui::TextLabel* text = nullptr;
};

// The recent transcripts of this run, in a floating panel above the pill: up to
// nine finished ones, oldest at the bottom, plus the one being dictated on top.
// Each finished row has a button that copies its text. Nothing is stored.
class HistoryWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int maxCompleted = 9;
    static constexpr double rowH = 36;
    static constexpr double vPad = 8;
    static constexpr double hPad = 14;
    static constexpr double panelW = 340;

    // The queue, screens and pasteboard must outlive the controller.
    HistoryWindowController(MainQueue& queue, const Screens& screens, Pasteboard& pasteboard,
                            QObject* parent = nullptr);
    ~HistoryWindowController() override;

    // The partial transcript of the dictation under way.
    void updateLive(const QString& text);
    // The final transcript of a dictation (may be empty); clears the live row.
    void finalizeLive(const QString& text);

    bool isVisible() const { return isVisible_; }
    bool hasContent() const;
    // Closes an open panel, else tries to open it; whether it is open afterwards.
    bool toggle();
    void open();
    void close();
    // Places the panel 6 points above the pill, right edges lined up.
    void updatePosition(const Rect& pillFrame);

    // Finished transcripts (oldest first), then the live one if any.
    QStringList allRows() const;
    const QStringList& completedEntries() const { return completedEntries_; }
    const QString& liveEntry() const { return liveEntry_; }

    ui::FloatingPanel* panel() const { return panel_; }
    ui::RoundedBackground* bgView() const { return bgView_; }
    const QList<HistoryRowViews>& rowViews() const { return rows_; }

    // Copies the sender's full text (its tooltip) and flashes it green.
    void copyTapped(HistoryRowButton* sender);

    // The fade of a row `age` rows below the top.
    static double fade(int age);
    // The row text: whole below 43 characters, else the first 39 and "…".
    static QString displayedRowText(const QString& text);
    // Spaces and tabs (not line breaks) off both ends.
    static QString trimmed(const QString& text);

private:
    void buildPanel();
    void rebuildRows();

    MainQueue& queue_;
    const Screens& screens_;
    Pasteboard& pasteboard_;

    QPointer<ui::FloatingPanel> panel_;
    ui::RoundedBackground* bgView_ = nullptr;
    QStringList completedEntries_;
    QString liveEntry_;
    bool isVisible_ = false;
    QList<HistoryRowViews> rows_;
};

} // namespace quorvane
