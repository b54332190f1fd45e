/*
 * Fades a container and everything inside it. It attaches an opacity effect only while alpha is
 * below 1 and removes the effect at full opacity.
 */
#include "mainwindow/BlockView.h"

#include <QGraphicsOpacityEffect>
#include <algorithm>

namespace quorvane {

BlockView::BlockView(QWidget* parent)
    : QWidget(parent) {}

void BlockView::setViewAlpha(double alpha) {
    // Clamped, so an alpha of 1.2 becomes 1 and removes the effect.
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    if (alpha_ >= 1) {
        setGraphicsEffect(nullptr); // deletes the effect
        effect_ = nullptr;
        return;
    }
    if (!effect_) {
        effect_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect_);
    }
    effect_->setOpacity(alpha_);
}

} // namespace quorvane
