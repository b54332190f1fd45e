/*
 * Shows recent screenshots in a floating panel as a paged carousel of thumbnails and hands a
 * chosen one to onImageSelected. refreshRecentImages runs the scan on BackgroundWork under a
 * shared mutex and posts the result to the main queue. storeScan keeps that result only if its
 * generation is still the newest, then rebuilds the panel if it is on show. rebuild recreates the
 * header and then either a message or the carousel from cachedItems_ and pageStart_, and
 * advancePage slides a new row in over the old one. The automatic paste chains delayed steps on
 * the main queue, and each step checks autoPasteGeneration_, which open and close bump to drop
 * anything pending.
 */
#include "screenshots/RecentImagePickerWindowController.h"

#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Screens.h"
#include "screenshots/CarouselArrowButton.h"
#include "screenshots/RecentImageThumbnailView.h"
#include "screenshots/ScreenshotDiscovery.h"
#include "ui/Colors.h"
#include "ui/FloatingPanel.h"
#include "ui/RoundedBackground.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"

#include <QLabel>
#include <algorithm>

namespace quorvane {
namespace {

const QString kHeader = QStringLiteral("Drag and drop images to the AI chat");
const QString kLoading = QStringLiteral("Loading recent Desktop images...");
constexpr double kFadeIn = 0.12;
constexpr double kSlide = 0.18;

// The scan used when none is passed in. It lists newest first, keeps at most
// ScreenshotDiscovery::maxCachedScreenshots items, and stops early once the cancellation is set.
RecentImagePickerWindowController::Items defaultScan(const QStringList& folders,
                                                     const ProcessCancellation& cancellation) {
    return ScreenshotDiscovery::loadRecentScreenshots(
        folders, ScreenshotDiscovery::maxCachedScreenshots, &cancellation);
}

} // namespace

QString RecentImagePickerWindowController::noScreenshotsMessage() {
    return QStringLiteral("No recent screenshots found on Desktop");
}

RecentImagePickerWindowController::RecentImagePickerWindowController(MainQueue& queue,
                                                                     const Screens& screens,
                                                                     const Paths& paths,
                                                                     ui::Animator animator,
                                                                     Scan scan, QObject* parent)
    : QObject(parent)
    , queue_(queue)
    , screens_(screens)
    , paths_(paths)
    , animator_(std::move(animator))
    , scan_(scan ? std::move(scan) : Scan(defaultScan)) {
    // The panel has no Qt parent, so the destructor deletes it. It starts at the origin, and
    // updatePosition places it before each showing.
    panel_ = new ui::FloatingPanel({0, 0, panelW, panelH});
    panel_->setWindowTitle(QStringLiteral("Quorvane screenshots"));
    bgView_ = new ui::RoundedBackground;
    bgView_->setCornerRadius(14);
    bgView_->setFillColor(ui::colors::panelDark(0.98));
    bgView_->setBorderWidth(1);
    bgView_->setBorderColor(ui::colors::accent(0.28));
    panel_->setContentView(bgView_);
    // The first scan starts at once with no completion, so a later open may find hasLoadedCache_
    // already set and skip the loading message.
    refreshRecentImages({});
}

RecentImagePickerWindowController::~RecentImagePickerWindowController() {
    // A scan still running posts to the queue; let it finish before what it uses goes away.
    work_.finish(5.0);
    // panel_ is a QPointer: if the panel is already destroyed, data() is null and the delete does
    // nothing.
    delete panel_.data();
}

ui::FloatingPanel* RecentImagePickerWindowController::panel() const {
    return panel_;
}

CarouselArrowButton* RecentImagePickerWindowController::arrow() const {
    return arrow_;
}

QStringList RecentImagePickerWindowController::folders() const {
    return {paths_.desktopDirectory(), paths_.screenshotsDirectory()};
}

void RecentImagePickerWindowController::refreshRecentImages(
    std::function<void(const Items&)> completion) {
    // Each request takes a new generation, and storeScan drops any result whose generation is no
    // longer loadGeneration_. With requests 1 and 2 in flight, only the items from 2 are stored,
    // even if 1 lands later.
    const int generation = ++loadGeneration_;
    if (lastScan_)
        lastScan_->cancel(); // its result would be dropped anyway
    // The closure may outlive the controller. It captures a QPointer, the queue pointer, and
    // copies of the folders, the scan and the shared mutex instead of members.
    const QPointer<RecentImagePickerWindowController> self(this);
    MainQueue* queue = &queue_;
    lastScan_ = work_.start([self, queue, generation, completion = std::move(completion),
                             folders = folders(), scan = scan_,
                             lock = scanLock_](const ProcessCancellation& cancellation) {
        Items items;
        {
            // The mutex is held by shared_ptr, so a running scan keeps it alive. Holding it makes
            // scans run one after another, with a newer scan waiting for the cancelled older one.
            std::lock_guard serial(*lock);
            items = scan(folders, cancellation);
        }
        // The QPointer check on the main thread drops the items if the controller was destroyed in
        // between.
        queue->post([self, generation, completion, items = std::move(items)]() mutable {
            if (self)
                self->storeScan(generation, std::move(items), completion);
        });
    });
}

void RecentImagePickerWindowController::storeScan(int generation, Items items,
                                                  const std::function<void(const Items&)>& done) {
    // A stale result is dropped without running its completion, so a waiting openAndPasteLatest
    // hears only from the newest scan.
    if (generation != loadGeneration_)
        return;
    storedGeneration_ = generation;
    cachedItems_ = std::move(items);
    hasLoadedCache_ = true;
    // A new list may be shorter than the old one, so paging restarts at the first thumbnail.
    pageStart_ = 0;
    // While the panel is hidden only the cache changes; the next showPanel builds from it.
    if (isVisible_) {
        rebuild(false);
        updatePosition(anchorFrame_);
    }
    if (done)
        done(cachedItems_);
}

bool RecentImagePickerWindowController::toggle(const Rect& anchorFrame,
                                               const std::optional<RunningApplication>& target) {
    if (isVisible_) {
        close();
        return false;
    }
    open(anchorFrame, target);
    return isVisible_;
}

void RecentImagePickerWindowController::open(const Rect& anchorFrame,
                                             const std::optional<RunningApplication>& target) {
    // Bumping the generation makes any delayed paste or close from an earlier openAndPasteLatest
    // find a mismatch and do nothing.
    ++autoPasteGeneration_;
    anchorFrame_ = anchorFrame;
    targetApp_ = target;
    // Before any scan is stored, the panel shows the loading message. After that, the cached items
    // appear at once and the refresh below replaces them when it lands.
    showPanel(!hasLoadedCache_);
    refreshRecentImages({});
}

void RecentImagePickerWindowController::openAndPasteLatest(
    const Rect& anchorFrame, const std::optional<RunningApplication>& target) {
    const int generation = ++autoPasteGeneration_;
    autoPasteScheduledGeneration_.reset();
    pageStart_ = 0;
    anchorFrame_ = anchorFrame;
    targetApp_ = target;
    showPanel(!hasLoadedCache_);
    const QPointer<RecentImagePickerWindowController> self(this);
    // storeScan runs this on the main thread after replacing the cache, so items are the fresh
    // scan, not the cache shown meanwhile.
    refreshRecentImages([self, generation](const Items& items) {
        if (!self || self->autoPasteGeneration_ != generation)
            return;
        if (items.empty()) {
            self->showCenteredMessage(noScreenshotsMessage());
            // The message stays for closeWhenEmptyDelay (2 s), then the panel closes unless the
            // generation changed in the meantime.
            self->queue_.after(closeWhenEmptyDelay, [self, generation] {
                if (self && self->autoPasteGeneration_ == generation)
                    self->close();
            });
            return;
        }
        // The first item is the one defaultScan makes the newest.
        self->scheduleLatestPaste(items.front(), generation);
    });
}

void RecentImagePickerWindowController::scheduleLatestPaste(const RecentDesktopImage& item,
                                                            int generation) {
    // At most one paste is scheduled per generation, however often this is reached.
    if (autoPasteScheduledGeneration_ == generation)
        return;
    autoPasteScheduledGeneration_ = generation;
    const QPointer<RecentImagePickerWindowController> self(this);
    queue_.after(latestPasteDelay, [self, item, generation] {
        // After latestPasteDelay (0.72 s), the paste goes ahead only if nothing opened, closed or
        // restarted the panel in between and the panel is still shown.
        if (!self || self->autoPasteGeneration_ != generation || !self->isVisible_)
            return;
        if (self->onImageSelected)
            self->onImageSelected(item, self->targetApp_);
        // The handler may destroy the controller, so self is checked again.
        if (!self)
            return;
        self->queue_.after(closeAfterPasteDelay, [self, generation] {
            if (self && self->autoPasteGeneration_ == generation)
                self->close();
        });
    });
}

void RecentImagePickerWindowController::close() {
    // Every delayed step compares against autoPasteGeneration_, so bumping it cancels them all.
    ++autoPasteGeneration_;
    autoPasteScheduledGeneration_.reset();
    isVisible_ = false;
    targetApp_.reset();
    animator_.stop(panel_, "fade");
    panel_->orderOut();
    if (onVisibilityChanged)
        onVisibilityChanged(false);
}

void RecentImagePickerWindowController::showPanel(bool isLoading) {
    rebuild(isLoading);
    updatePosition(anchorFrame_);
    isVisible_ = true;
    if (onVisibilityChanged)
        onVisibilityChanged(true);
    // The panel appears fully transparent and its alpha follows t from 0 to 1 over kFadeIn (0.12
    // s). The closure holds a QPointer in case the panel is destroyed mid-fade.
    panel_->setAlpha(0);
    panel_->orderFront();
    const QPointer<ui::FloatingPanel> panel = panel_;
    animator_.animate(panel_, "fade", kFadeIn, ui::Easing::linear, [panel](double t) {
        if (panel)
            panel->setAlpha(t);
    });
}

void RecentImagePickerWindowController::updatePosition(const Rect& anchor) {
    anchorFrame_ = anchor;
    std::optional<ScreenInfo> screen;
    // The code prefers the screen the anchor overlaps, then the main screen, then the first screen
    // listed. With no screens at all it uses a 1440 by 900 frame at the origin.
    for (const ScreenInfo& candidate : screens_.screens())
        if (candidate.frame.intersects(anchor)) {
            screen = candidate;
            break;
        }
    if (!screen)
        screen = screens_.mainScreen();
    if (!screen && !screens_.screens().empty())
        screen = screens_.screens().front();
    const Rect visible = screen ? screen->visibleFrame : Rect{0, 0, 1440, 900};

    // The panel is centred on the anchor and kept 4 points inside the frame; the inner max keeps
    // the range valid when the frame is narrower than the panel. For an anchor centred at 700 on a
    // frame from 0 to 1440, x = 700 - 171 = 529, which lies within 4 to 1094.
    double x = anchor.midX() - panelW / 2;
    x = std::min(std::max(x, visible.minX() + 4),
                 std::max(visible.minX() + 4, visible.maxX() - panelW - 4));
    // The side past the anchor's maxY is tried first, and the panel flips if it would cross the
    // frame edge. For an anchor spanning 860 to 892 with visible maxY 900, y = 900, and 900 + 126
    // > 896, so y = 860 - 126 - 8 = 726.
    double y = anchor.maxY() + gap;
    if (y + panelH > visible.maxY() - 4)
        y = anchor.minY() - panelH - gap;
    y = std::min(std::max(y, visible.minY() + 4),
                 std::max(visible.minY() + 4, visible.maxY() - panelH - 4));
    panel_->setFrame({x, y, panelW, panelH});
}

void RecentImagePickerWindowController::rebuild(bool isLoading) {
    // Old views go later: a drag started from one of them may still be running.
    for (QObject* child : bgView_->children())
        if (auto* view = qobject_cast<QWidget*>(child)) {
            view->hide();
            view->setParent(nullptr);
            view->deleteLater();
        }
    // These pointed at widgets just scheduled for deletion, so message() and thumbnails() see
    // nothing until they are rebuilt.
    messageLabel_ = nullptr;
    carouselClipView_ = nullptr;
    carouselRowView_ = nullptr;
    arrow_ = nullptr;
    isAnimatingPage_ = false;

    auto* header = new ui::TextLabel(bgView_);
    header->setText(kHeader);
    header->setFontStyle(ui::FontStyle::system(12.5, QFont::DemiBold));
    header->setColor(ui::colors::white(0.82));
    ui::placeView(header, {hPad, 100, 310, 18});
    header->show();
    header_ = header;

    // Loading and empty states get only the header and a centred message, with no carousel or
    // arrow.
    if (isLoading) {
        showCenteredMessage(kLoading);
        return;
    }
    if (cachedItems_.empty()) {
        showCenteredMessage(noScreenshotsMessage());
        return;
    }
    // A pageStart_ past a list that shrank falls back to the first page.
    if (pageStart_ >= int(cachedItems_.size()))
        pageStart_ = 0;
    // The clip is one page wide (250 points), and rows are its children, so a row moved outside it
    // during a slide is cut off at its edges.
    auto* clip = new QWidget(bgView_);
    ui::placeView(clip, {hPad, 12, carouselW, thumbH + 4});
    clip->show();
    carouselClipView_ = clip;
    QWidget* row = makeCarouselRow(pageStart_);
    placeRow(row, 0);
    row->show();
    carouselRowView_ = row;
    // The arrow appears only when there is more than one page, which with pageSize 3 means 4 or
    // more items.
    if (int(cachedItems_.size()) > pageSize) {
        auto* arrow = new CarouselArrowButton(bgView_);
        ui::placeView(arrow, {panelW - hPad - arrowSize, 32, arrowSize, arrowSize});
        const QPointer<RecentImagePickerWindowController> self(this);
        arrow->onHover = [self] {
            if (self)
                self->advancePage();
        };
        // Hover pages just as a click does; advancePage ignores either while the 0.18 s slide
        // runs.
        arrow->onClick = arrow->onHover;
        arrow->show();
        arrow_ = arrow;
    }
}

void RecentImagePickerWindowController::showCenteredMessage(const QString& text) {
    auto* label = new QLabel(text, bgView_);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ui::FontStyle::system(12, QFont::Normal).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ui::colors::white(0.48));
    label->setPalette(palette);
    ui::placeView(label, {hPad, 42, 310, 18});
    label->show();
    messageLabel_ = label;
}

QString RecentImagePickerWindowController::message() const {
    return messageLabel_ ? messageLabel_->text() : QString();
}

QString RecentImagePickerWindowController::headerText() const {
    auto* header = qobject_cast<ui::TextLabel*>(header_);
    return header ? header->text() : QString();
}

QList<RecentImageThumbnailView*> RecentImagePickerWindowController::thumbnails() const {
    QList<RecentImageThumbnailView*> views;
    if (!carouselRowView_)
        return views;
    for (QObject* child : carouselRowView_->children())
        if (auto* view = qobject_cast<RecentImageThumbnailView*>(child))
            views << view;
    std::sort(views.begin(), views.end(),
              [](auto* a, auto* b) { return a->geometry().x() < b->geometry().x(); });
    return views;
}

void RecentImagePickerWindowController::placeRow(QWidget* row, double x) {
    ui::placeView(row, {x, 0, carouselW, thumbH + 4});
}

QWidget* RecentImagePickerWindowController::makeCarouselRow(int start) {
    auto* row = new QWidget(carouselClipView_);
    row->resize(int(carouselW), int(thumbH + 4));
    const QPointer<RecentImagePickerWindowController> self(this);
    // This builds up to pageSize views from start; for 7 items, start 6 yields one view. Views sit
    // at i times 86 points (0, 86, 172), and index 0 gets the latest style.
    for (int i = 0; i < pageSize && start + i < int(cachedItems_.size()); ++i) {
        const int index = start + i;
        auto* view =
            new RecentImageThumbnailView(cachedItems_[size_t(index)], index == 0, animator_, row);
        ui::placeView(view, {i * (thumbW + gap), 2, thumbW, thumbH});
        view->onClick = [self](const RecentDesktopImage& item) {
            if (!self)
                return;
            // targetApp_ is copied first because close() clears it.
            const std::optional<RunningApplication> target = self->targetApp_;
            self->close();
            // close() runs onVisibilityChanged, which may destroy the controller, so self is
            // checked again.
            if (self && self->onImageSelected)
                self->onImageSelected(item, target);
        };
        view->onDragCompleted = [self] {
            if (self)
                self->close();
        };
    }
    return row;
}

void RecentImagePickerWindowController::advancePage() {
    // Page starts step by pageSize and wrap: with 7 items they go 0, 3, 6, then 9 is at least 7,
    // giving 0.
    if (isAnimatingPage_ || int(cachedItems_.size()) <= pageSize)
        return;
    int next = pageStart_ + pageSize;
    if (next >= int(cachedItems_.size()))
        next = 0;
    animateCarousel(next);
}

void RecentImagePickerWindowController::animateCarousel(int target) {
    // While a message is shown there is no clip or row to slide.
    if (!carouselClipView_ || !carouselRowView_ || target == pageStart_)
        return;
    isAnimatingPage_ = true;
    pageStart_ = target;
    QPointer<QWidget> oldRow = carouselRowView_;
    // The new row starts one pageStep (258 points, a page plus the gap) to the right, outside the
    // clip.
    QPointer<QWidget> newRow = makeCarouselRow(target);
    placeRow(newRow, pageStep);
    newRow->show();
    const QPointer<RecentImagePickerWindowController> self(this);
    // Over kSlide (0.18 s), both rows move left by 258 points together, so the gap between them
    // stays constant.
    animator_.animate(
        carouselClipView_, "pageSlide", kSlide, ui::Easing::easeInEaseOut,
        [self, oldRow, newRow](double t) {
            if (!self)
                return;
            if (oldRow)
                self->placeRow(oldRow, ui::Animator::lerp(0, -pageStep, t));
            if (newRow)
                self->placeRow(newRow, ui::Animator::lerp(pageStep, 0, t));
        },
        [self, oldRow, newRow] {
            // The old row is removed even if the controller is gone.
            if (oldRow) {
                oldRow->hide();
                oldRow->deleteLater();
            }
            if (!self)
                return;
            // newRow may already be gone if rebuild ran during the slide.
            if (newRow)
                self->carouselRowView_ = newRow;
            self->isAnimatingPage_ = false;
        });
}

} // namespace quorvane
