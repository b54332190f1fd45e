#pragma once

#include "platform/BackgroundWork.h"
#include "platform/Geometry.h"
#include "platform/Workspace.h"
#include "screenshots/RecentDesktopImage.h"
#include "ui/Animator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QLabel;
class QWidget;

namespace quorvane {

class CarouselArrowButton;
class MainQueue;
class Paths;
class ProcessCancellation;
class RecentImageThumbnailView;
class Screens;
namespace ui {
class FloatingPanel;
class RoundedBackground;
} // namespace ui

// The recent screenshots in a small floating panel next to the pill's screenshot button:
// three thumbnails a page, an arrow to page on, a click pastes one, a drag carries one out.
// It also serves the hotkey: open, wait for a fresh scan, show the newest for a moment, hand
// it over and close. It pastes nothing itself: onImageSelected does. The scans run on a
// background thread, one at a time; only the latest one requested is stored.
class RecentImagePickerWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr double panelW = 342;
    static constexpr double panelH = 126;
    static constexpr double hPad = 16;
    static constexpr double gap = 8;
    static constexpr int pageSize = 3;
    static constexpr double thumbW = 78;
    static constexpr double thumbH = 64;
    static constexpr double arrowSize = 28;
    static constexpr double carouselW = pageSize * thumbW + (pageSize - 1) * gap; // 250
    static constexpr double pageStep = carouselW + gap;                           // 258
    static constexpr double latestPasteDelay = 0.72;
    static constexpr double closeAfterPasteDelay = 1.35;
    static constexpr double closeWhenEmptyDelay = 2.0;

    using Items = std::vector<RecentDesktopImage>;
    // Finds the screenshots; runs on a background thread.
    using Scan = std::function<Items(const QStringList& folders, const ProcessCancellation&)>;

    // The queue, screens and paths must outlive the controller. Starts the first scan.
    RecentImagePickerWindowController(MainQueue& queue, const Screens& screens, const Paths& paths,
                                      ui::Animator animator = ui::Animator(), Scan scan = {},
                                      QObject* parent = nullptr);
    ~RecentImagePickerWindowController() override;

    std::function<void(const RecentDesktopImage&, const std::optional<RunningApplication>&)>
        onImageSelected;
    std::function<void(bool visible)> onVisibilityChanged;

    // What the panel says when the scan found no screenshot.
    static QString noScreenshotsMessage();

    // Closes a shown panel (false), or opens it for browsing (true).
    bool toggle(const Rect& anchorFrame, const std::optional<RunningApplication>& targetApp);
    // Shows the panel for browsing; a pending automatic paste is dropped.
    void open(const Rect& anchorFrame, const std::optional<RunningApplication>& targetApp);
    // Shows the panel, scans, and hands the newest screenshot to onImageSelected 0.72 s after
    // the scan lands, closing 1.35 s later; with none, says so and closes after 2 s.
    void openAndPasteLatest(const Rect& anchorFrame,
                            const std::optional<RunningApplication>& targetApp);
    // Hides the panel and cancels every pending automatic step; also when hidden.
    void close();
    // Places the panel 8 points above the anchor (below when there is no room), inside the
    // visible frame of the anchor's screen.
    void updatePosition(const Rect& anchorFrame);
    // The next page (wrapping to the first); nothing while a slide runs or with one page.
    void advancePage();

    bool isVisible() const { return isVisible_; }
    const Items& cachedItems() const { return cachedItems_; }
    bool hasLoadedCache() const { return hasLoadedCache_; }
    // True until the scan requested last has been stored.
    bool isRefreshing() const { return storedGeneration_ != loadGeneration_; }
    int pageStart() const { return pageStart_; }
    bool isAnimatingPage() const { return isAnimatingPage_; }
    const std::optional<RunningApplication>& targetApp() const { return targetApp_; }
    // The folders scanned: the desktop folder and the desktop's screenshot folder.
    QStringList folders() const;

    ui::FloatingPanel* panel() const;
    // The thumbnails of the row on show, left to right.
    QList<RecentImageThumbnailView*> thumbnails() const;
    CarouselArrowButton* arrow() const;
    // The centred message on show ("Loading...", "No recent screenshots..."); empty if none.
    QString message() const;
    QString headerText() const;

private:
    void refreshRecentImages(std::function<void(const Items&)> completion);
    void storeScan(int generation, Items items, const std::function<void(const Items&)>& done);
    void showPanel(bool isLoading);
    void rebuild(bool isLoading);
    void showCenteredMessage(const QString& text);
    QWidget* makeCarouselRow(int start);
    void animateCarousel(int target);
    void scheduleLatestPaste(const RecentDesktopImage& item, int generation);
    void placeRow(QWidget* row, double x);

    MainQueue& queue_;
    const Screens& screens_;
    const Paths& paths_;
    ui::Animator animator_;
    Scan scan_;

    QPointer<ui::FloatingPanel> panel_;
    ui::RoundedBackground* bgView_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QWidget* header_ = nullptr;
    QPointer<QWidget> carouselClipView_;
    QPointer<QWidget> carouselRowView_;
    QPointer<CarouselArrowButton> arrow_;

    Rect anchorFrame_;
    std::optional<RunningApplication> targetApp_;
    Items cachedItems_;
    bool hasLoadedCache_ = false;
    int loadGeneration_ = 0;
    int storedGeneration_ = 0;
    int pageStart_ = 0;
    bool isAnimatingPage_ = false;
    int autoPasteGeneration_ = 0;
    std::optional<int> autoPasteScheduledGeneration_;
    bool isVisible_ = false;

    BackgroundWork work_;
    std::shared_ptr<std::mutex> scanLock_ = std::make_shared<std::mutex>(); // one scan at a time
    std::shared_ptr<ProcessCancellation> lastScan_;
};

} // namespace quorvane
