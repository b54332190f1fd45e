#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <vector>

struct wl_compositor;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace quorvane {

class ShmBuffer;

// One widget shown as an overlay-layer surface: placed at the widget's geometry (anchored to
// the top-left corner of the output), never given keyboard focus, drawn with QPainter into
// shared memory whenever the drawing or the geometry changed.
class LayerSurface {
public:
    LayerSurface(QWidget* widget, wl_compositor* compositor, wl_shm* shm,
                 zwlr_layer_shell_v1* layerShell);
    ~LayerSurface();
    LayerSurface(const LayerSurface&) = delete;
    LayerSurface& operator=(const LayerSurface&) = delete;

    QWidget* widget() const { return widget_; }
    wl_surface* surface() const { return surface_; }
    // Asks for the widget's current geometry and commits a new drawing if it changed; does
    // nothing before the compositor's first configure or after it closed the surface.
    void draw();
    // True once a buffer was committed: the compositor shows the surface.
    bool mapped() const { return mapped_; }

private:
    static void configure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                          uint32_t height);
    static void closed(void* data, zwlr_layer_surface_v1*);
    ShmBuffer* freeBuffer(QSize size);

    QPointer<QWidget> widget_;
    wl_shm* shm_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    bool configured_ = false;
    bool closed_ = false;
    bool mapped_ = false;
    QRect requested_;
    QImage last_;
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;
};

} // namespace quorvane
