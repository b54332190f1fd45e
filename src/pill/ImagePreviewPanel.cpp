/*
 * Draws a still image in a floating panel that gets no mouse events, clipped to a rounded
 * rectangle, with a thin light border drawn on top.
 */
#include "pill/ImagePreviewPanel.h"

#include "ui/Colors.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvane {

ImagePreviewPanel::ImagePreviewPanel(const QImage& image, const Rect& frame)
    : ui::FloatingPanel(frame)
    , image_(image) {
    // The panel itself receives no mouse events, so a click cannot act on the preview.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImagePreviewPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    QPainterPath clip;
    clip.addRoundedRect(bounds, 8, 8);
    painter.setClipPath(clip);
    // Scaled up or down to fit, aspect kept, centred.
    QSizeF size = QSizeF(image_.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(bounds.center());
    painter.drawImage(target, image_);
    // Clipping is turned off so the border is not cut. It is drawn half a point inside the bounds
    // with radius 7.5, to match the clip's 8.
    painter.setClipping(false);
    painter.setPen(QPen(ui::colors::white(0.12), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}

} // namespace quorvane
