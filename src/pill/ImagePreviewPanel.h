#pragma once

#include "ui/FloatingPanel.h"

#include <QImage>

namespace quorvane {

// A short-lived floating picture above the pill: the screenshot just pasted,
// scaled to fit with its aspect kept, in a rounded frame.
class ImagePreviewPanel : public ui::FloatingPanel {
    Q_OBJECT
public:
    ImagePreviewPanel(const QImage& image, const Rect& frame);

    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

} // namespace quorvane
