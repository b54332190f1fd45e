/*
 * Draws one screenshot thumbnail and turns left-button input into a click or a drag. A press
 * records the point, and a move starts a drag once the pointer travels past dragThreshold. A
 * release counts as a click only if no drag started and the pointer is still inside the view. A
 * drag carries makePasteboardItem's file URL, path text and image bytes, converted by makeMimeData
 * and run by runDrag. background_, border_ and shadowOpacity_ are set by applyBaseStyle, the hover
 * events and the pulse, and paintEvent only reads them.
 */
#include "screenshots/RecentImageThumbnailView.h"

#include "screenshots/ScreenshotDiscovery.h"
#include "ui/Colors.h"
#include "ui/FontStyle.h"

#include <QBuffer>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

namespace quorvane {
namespace {

constexpr double kCornerRadius = 8;
constexpr double kPulseHalfPeriod = 0.85; // one way; reversing, repeated twice
constexpr int kPulseRepeats = 2;

QColor accent(double alpha) {
    return ui::colors::accent(alpha);
}

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

} // namespace

RecentImageThumbnailView::RecentImageThumbnailView(const RecentDesktopImage& item, bool isLatest,
                                                   ui::Animator animator, QWidget* parent)
    : QWidget(parent)
    , item_(item)
    , isLatest_(isLatest)
    , animator_(std::move(animator)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    applyBaseStyle();
    setToolTip(QStringLiteral("Click to paste ") + item_.url.fileName() +
               QStringLiteral(". Drag and drop images to the AI chat."));
    // The default drag is copy-only and uses the picture, scaled to the view's size, as its image.
    // exec runs its own event loop until the drop, and the QDrag takes the mime data.
    runDrag = [this](QMimeData* data) {
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        if (!item_.image.isNull())
            drag->setPixmap(QPixmap::fromImage(item_.image.scaled(
                QSize(width(), height()), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        return drag->exec(Qt::CopyAction, Qt::CopyAction);
    };
    if (isLatest_)
        startPulse();
}

PasteboardItem RecentImageThumbnailView::makePasteboardItem(const RecentDesktopImage& item) {
    PasteboardItem entry;
    entry.fileURL = item.url;
    // The file is read by its bytes; the text shows its name as well as text can.
    const QByteArray nativePath = item.nativePath();
    const QString path = QFile::decodeName(nativePath);
    entry.text = path;
    // Only files with a known image extension contribute their own bytes. A failed read, or one
    // over maxPastedFileBytes, comes back empty and is left out.
    if (const std::optional<QString> type = ScreenshotDiscovery::mimeTypeFor(path)) {
        const QByteArray bytes =
            ScreenshotDiscovery::readFileBytes(nativePath, ScreenshotDiscovery::maxPastedFileBytes);
        if (!bytes.isEmpty())
            entry.dataByType.insert(*type, bytes);
    }
    // Every Linux program that takes pasted pictures reads PNG; the file's own type may be one
    // it does not know.
    if (!entry.dataByType.contains(QStringLiteral("image/png")) && !item.image.isNull()) {
        // If PNG encoding fails, pngBytes returns empty and no PNG entry is added.
        const QByteArray png = pngBytes(item.image);
        if (!png.isEmpty())
            entry.dataByType.insert(QStringLiteral("image/png"), png);
    }
    return entry;
}

QMimeData* RecentImageThumbnailView::makeMimeData(const PasteboardItem& item) {
    // The caller owns the result; startDrag passes it on to runDrag.
    auto* data = new QMimeData;
    if (item.fileURL)
        data->setUrls({*item.fileURL});
    if (item.text)
        data->setText(*item.text);
    for (auto it = item.dataByType.cbegin(); it != item.dataByType.cend(); ++it)
        data->setData(it.key(), it.value());
    return data;
}

void RecentImageThumbnailView::applyBaseStyle() {
    // Only the latest thumbnail gets the accent fill, border and glow; the others are faint white
    // with no glow.
    if (isLatest_) {
        background_ = accent(0.13);
        border_ = accent(0.48);
        shadowOpacity_ = 1;
    } else {
        background_ = ui::colors::white(0.06);
        border_ = ui::colors::white(0.10);
        shadowOpacity_ = 0;
    }
    update();
}

QColor RecentImageThumbnailView::pulseBorderColor(double progress) {
    // There and back, twice: a triangle over the whole run.
    const double phase = std::fmod(progress * 2 * kPulseRepeats, 2.0);
    // At progress 0.125, phase is 0.5 and u is 0.5, midway. At 0.25, u is 1, giving alpha 0.34. At
    // 0.5, phase wraps to 0 and the colour is back at 0.78.
    const double u = phase <= 1 ? phase : 2 - phase;
    return ui::Animator::lerp(accent(0.78), accent(0.34), u);
}

void RecentImageThumbnailView::startPulse() {
    pulsing_ = true;
    // 3.4 s in all: 0.85 s each way, two round trips.
    const double total = kPulseHalfPeriod * 2 * kPulseRepeats;
    animator_.animate(
        this, "latestScreenshotPulse", total, ui::Easing::linear,
        [this](double t) {
            // While the view is hovered the hover colours win; the pulse keeps running without
            // painting over them.
            if (!hovered_) {
                border_ = pulseBorderColor(t);
                update();
            }
        },
        [this] {
            // If the pointer is still over the view, leaveEvent restores the base style later.
            pulsing_ = false;
            if (!hovered_)
                applyBaseStyle();
        });
}

void RecentImageThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-pixel inset puts the 1-point border on whole pixels instead of spreading it over
    // two.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (shadowOpacity_ > 0) {
        // The glow: a few widening rings of the accent just inside the edge.
        for (int i = 3; i >= 1; --i) {
            // i = 3 draws a 6-point ring at alpha about 0.093 and i = 1 a 2-point ring at 0.28, so
            // the glow is strongest at the edge.
            painter.setPen(QPen(accent(0.28 * shadowOpacity_ / i), i * 2.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(bounds, kCornerRadius, kCornerRadius);
        }
    }
    QPainterPath clip;
    clip.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.fillPath(clip, background_);
    painter.save();
    painter.setClipPath(clip);
    // On a 78 by 64 view this box is 70 by 56. A 1920 by 1080 screenshot scales to 70 by 39.4 and
    // is centred about 8.3 points below the box's top.
    const QRectF imageBox = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (!item_.image.isNull()) {
        QSizeF size = item_.image.size();
        size.scale(imageBox.size(), Qt::KeepAspectRatio);
        const QRectF target(imageBox.center().x() - size.width() / 2,
                            imageBox.center().y() - size.height() / 2, size.width(), size.height());
        painter.drawImage(target, item_.image);
    }
    painter.restore();
    // The border is drawn after the picture so it sits on top of it.
    painter.setPen(QPen(border_, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds, kCornerRadius, kCornerRadius);
    if (isLatest_) {
        // The badge at the top left: 42 x 16 points, 6 from the left and the top.
        const QRectF badge(6, 6, 42, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent(0.92));
        painter.drawRoundedRect(badge, 8, 8);
        painter.setPen(Qt::white);
        painter.setFont(ui::FontStyle::system(9, QFont::DemiBold).toFont());
        painter.drawText(badge, Qt::AlignCenter, QStringLiteral("latest"));
    }
}

void RecentImageThumbnailView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    background_ = accent(0.24);
    border_ = accent(0.66);
    update();
}

void RecentImageThumbnailView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    applyBaseStyle();
}

void RecentImageThumbnailView::mousePressEvent(QMouseEvent* event) {
    // The event is accepted so it is not passed to the widgets behind. Only the left button arms a
    // click or drag.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    mouseDownPoint_ = event->position();
    didStartDrag_ = false;
}

void RecentImageThumbnailView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!mouseDownPoint_ || didStartDrag_)
        return;
    const QPointF d = event->position() - *mouseDownPoint_;
    // A move of 3 and 3 points is 4.24 away, past the threshold of 4, so the drag starts; a
    // distance of exactly 4 does not.
    if (std::hypot(d.x(), d.y()) <= dragThreshold)
        return;
    didStartDrag_ = true;
    startDrag();
}

void RecentImageThumbnailView::startDrag() {
    QMimeData* data = makeMimeData(makePasteboardItem(item_));
    // Without runDrag nothing takes the data, so it is deleted here.
    if (!runDrag) {
        delete data;
        return;
    }
    // The drag runs its own event loop, in which the carousel may be rebuilt without us.
    const QPointer<RecentImageThumbnailView> self(this);
    const Qt::DropAction action = runDrag(data);
    if (!self)
        return;
    // IgnoreAction means no target accepted the drop, and then the panel stays open.
    if (action != Qt::IgnoreAction && onDragCompleted)
        onDragCompleted(); // may delete this view
}

void RecentImageThumbnailView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const bool click =
        mouseDownPoint_ && !didStartDrag_ && QRectF(rect()).contains(event->position());
    // The state is reset before onClick, since the handler may delete this view.
    mouseDownPoint_.reset();
    didStartDrag_ = false;
    if (click && onClick)
        onClick(item_); // may delete this view
}

} // namespace quorvane
