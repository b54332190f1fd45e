#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>

class QWidget;
struct wl_compositor;
struct wl_pointer;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;

namespace quorvane {

class WaylandConnection;
class LayerSurface;

// Puts the program's floating panels on the compositor's overlay layer through a Wayland
// connection of our own: above every window, never given the keyboard, so the window the
// user types in keeps its focus. A panel is a top-level widget with the dynamic property
// "floatingPanel" set; Qt keeps it as an unmapped widget (Qt::WA_DontShowOnScreen), we draw
// it into shared memory with QPainter and hand pointer presses back to it.
class LayerShellPanels final : public QObject {
    Q_OBJECT
public:
    // The property that marks a widget to be shown this way.
    static constexpr const char* panelProperty = "floatingPanel";

    // Null (with a warning naming what is missing) when no compositor answers or it offers no
    // layer-shell, shared memory or compositor global.
    static std::unique_ptr<LayerShellPanels> create();
    ~LayerShellPanels() override;

    // Watches every widget of the application (an application-wide event filter).
    void watchApplication();

    // The panels shown on the overlay layer now (for tests and traces).
    int shownCount() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit LayerShellPanels(std::unique_ptr<WaylandConnection> connection);
    void show(QWidget* panel);
    void hide(QWidget* panel);
    void drawAll();
    void setPointer(wl_pointer* pointer);

    std::unique_ptr<WaylandConnection> connection_;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    std::map<QWidget*, std::unique_ptr<LayerSurface>> surfaces_;
    QTimer frames_;

    friend struct LayerShellPanelsListeners;
};

} // namespace quorvane
