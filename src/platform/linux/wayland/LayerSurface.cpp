/*
 * Keeps one overlay-layer surface in step with a widget. The constructor creates the wl_surface
 * and its layer surface, anchored top-left with no keyboard input. draw() sends size and margins
 * whenever the widget's geometry changes, waits for the first configure, then renders the widget
 * into an image and commits it through a reusable ShmBuffer, but only when the image or the
 * geometry changed. configure() acknowledges and triggers the first real draw; closed() stops all
 * further drawing.
 */
#include "platform/linux/wayland/LayerSurface.h"

#include "platform/linux/wayland/ShmBuffer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <wayland-client.h>
#include <wlr-layer-shell-unstable-v1-client-protocol.h>

namespace quorvane {

LayerSurface::LayerSurface(QWidget* widget, wl_compositor* compositor, wl_shm* shm,
                           zwlr_layer_shell_v1* layerShell)
    : widget_(widget)
    , shm_(shm)
    , surface_(wl_compositor_create_surface(compositor)) {
    // A null output leaves the choice of output to the compositor.
    layer_ = zwlr_layer_shell_v1_get_layer_surface(layerShell, surface_, nullptr,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "quorvane");
    static constexpr zwlr_layer_surface_v1_listener listener{configure, closed};
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // Placed against the output's edges, whatever bars reserve.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
}

LayerSurface::~LayerSurface() {
    // The role object is destroyed before its surface, and the buffers after both.
    zwlr_layer_surface_v1_destroy(layer_);
    wl_surface_destroy(surface_);
    buffers_.clear();
}

void LayerSurface::configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t,
                             uint32_t) {
    auto* self = static_cast<LayerSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    // Only the first configure forces a draw; later ones are just acknowledged, since the size
    // always comes from the widget.
    const bool first = !self->configured_;
    self->configured_ = true;
    if (first) {
        // Clearing last_ makes this draw get past the unchanged-image check.
        self->last_ = QImage();
        self->draw();
    }
}

void LayerSurface::closed(void* data, zwlr_layer_surface_v1*) {
    static_cast<LayerSurface*>(data)->closed_ = true;
}

ShmBuffer* LayerSurface::freeBuffer(QSize size) {
    // Drops idle buffers of the wrong size but keeps busy ones, which the compositor may still
    // read; then reuses the first idle buffer, or makes a new one.
    std::erase_if(buffers_, [size](const auto& b) { return !b->busy() && b->size() != size; });
    for (const auto& buffer : buffers_) {
        if (!buffer->busy())
            return buffer.get();
    }
    auto buffer = ShmBuffer::create(shm_, size);
    if (!buffer)
        return nullptr;
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

void LayerSurface::draw() {
    if (!widget_ || closed_)
        return;
    const QRect geometry = widget_->geometry();
    if (geometry.isEmpty())
        return;
    // requested_ starts as a null QRect, so the first draw always counts as moved.
    const bool moved = geometry != requested_;
    if (moved) {
        const QScreen* screen =
            widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen();
        const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
        zwlr_layer_surface_v1_set_size(layer_, uint32_t(geometry.width()),
                                       uint32_t(geometry.height()));
        // Margins are top and left from the screen's corner: a widget at (1930,50) on a screen at
        // (1920,0) gets top 50 and left 10.
        zwlr_layer_surface_v1_set_margin(layer_, geometry.y() - origin.y(), 0, 0,
                                         geometry.x() - origin.x());
        requested_ = geometry;
    }
    if (!configured_) {
        // The first commit carries no buffer; the compositor answers with a configure.
        if (moved)
            wl_surface_commit(surface_);
        return;
    }

    QImage image(geometry.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        const QVariant alpha = widget_->property("floatingPanelAlpha");
        painter.setOpacity(alpha.isValid() ? alpha.toDouble() : widget_->windowOpacity());
        widget_->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // With unchanged pixels and geometry nothing is committed, so an idle timer tick costs only a
    // render and a compare.
    if (!moved && image == last_)
        return;
    ShmBuffer* buffer = freeBuffer(image.size());
    // With no buffer the frame is skipped and last_ is kept, so the next draw tries again.
    if (!buffer)
        return;
    buffer->copyFrom(image);
    wl_surface_attach(surface_, buffer->buffer(), 0, 0);
    wl_surface_damage(surface_, 0, 0, image.width(), image.height());
    wl_surface_commit(surface_);
    // Marked busy so that freeBuffer neither reuses it nor drops it while the compositor may be
    // reading it.
    buffer->setBusy();
    last_ = std::move(image);
    mapped_ = true;
}

} // namespace quorvane
