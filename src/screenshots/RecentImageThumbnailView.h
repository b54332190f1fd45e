#pragma once

#include "platform/Pasteboard.h"
#include "screenshots/RecentDesktopImage.h"
#include "ui/Animator.h"

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;

namespace quorvane {

// One screenshot in the picker's carousel: a click pastes it, a drag of more than 4 points
// carries it out of the panel into another application. The newest one wears a "latest"
// badge, an accent glow and a border that pulses twice. Its look is plain data.
class RecentImageThumbnailView : public QWidget {
    Q_OBJECT
public:
    static constexpr double dragThreshold = 4;

    RecentImageThumbnailView(const RecentDesktopImage& item, bool isLatest, ui::Animator animator,
                             QWidget* parent = nullptr);

    std::function<void(const RecentDesktopImage&)> onClick; // pressed and released inside
    std::function<void()> onDragCompleted;                  // a drag some target accepted

    // Runs the drag of `data` and returns what the drop did. Starts a QDrag (copy only) unless
    // replaced, e.g. by a test; takes ownership of data.
    std::function<Qt::DropAction(QMimeData* data)> runDrag;

    // The screenshot as one pasteboard item: its file URL, its path as text, the file's own
    // bytes under its image MIME type (left out when the file cannot be read or is larger than
    // ScreenshotDiscovery::maxPastedFileBytes) and the record's picture as PNG (left out when
    // the file's bytes already are PNG, or there is no picture). Reads the file: a paste calls
    // it off the main thread (ScreenshotPasteLoader).
    static PasteboardItem makePasteboardItem(const RecentDesktopImage& item);
    // The same item in the form Qt's drag and clipboard take.
    static QMimeData* makeMimeData(const PasteboardItem& item);

    // The latest one's border colour at progress 0..1 of its pulse: from the accent at 0.78 to
    // 0.34 and back, twice.
    static QColor pulseBorderColor(double progress);

    const RecentDesktopImage& item() const { return item_; }
    bool isLatest() const { return isLatest_; }
    bool hasBadge() const { return isLatest_; }
    QColor backgroundColor() const { return background_; }
    QColor borderColor() const { return border_; }
    // Opacity of the accent glow around the view; 0 for none.
    double shadowOpacity() const { return shadowOpacity_; }
    bool isPulsing() const { return pulsing_; }
    bool isHovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyBaseStyle();
    void startPulse();
    void startDrag();

    RecentDesktopImage item_;
    bool isLatest_;
    ui::Animator animator_;
    QColor background_;
    QColor border_;
    double shadowOpacity_ = 0;
    bool pulsing_ = false;
    bool hovered_ = false;
    std::optional<QPointF> mouseDownPoint_;
    bool didStartDrag_ = false;
};

} // namespace quorvane
