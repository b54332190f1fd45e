/*
 * Shows marked top-level widgets as layer-shell overlay surfaces over a separate Wayland
 * connection, and feeds that connection's pointer input back to them as Qt mouse events. create()
 * opens the connection, binds the globals and starts dispatching; watchApplication() installs an
 * application-wide filter whose Show and Hide events create or drop one LayerSurface per panel in
 * surfaces_. A 33 ms timer redraws every surface while any is shown. The seat listener attaches a
 * pointer, and the pointer callbacks keep one process-wide PointerState that routes each press and
 * its release to the same widget.
 */
#include "platform/linux/wayland/LayerShellPanels.h"

#include "platform/linux/wayland/LayerSurface.h"
#include "platform/linux/wayland/WaylandConnection.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstdio>
#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <wlr-layer-shell-unstable-v1-client-protocol.h>

namespace quorvane {

// Where the pointer is over our panels, and the widget that took the last press (it gets the
// release, as Qt's own mouse grab would have it).
struct PointerState {
    // Set on enter, cleared on leave; being a QPointer, it reads as null once the panel is
    // destroyed.
    QPointer<QWidget> panel;
    QPointF position; // in the panel's coordinates
    // The widget that took the press; it keeps receiving moves and releases until no button is
    // held.
    QPointer<QWidget> pressed;
    Qt::MouseButtons buttons;
};

struct LayerShellPanelsListeners {
    static PointerState& state() {
        // Shared by every LayerShellPanels instance; the destructor resets it.
        static PointerState pointer; // main thread only, like every panel
        return pointer;
    }
    // Linear search by wl_surface; gives null for a surface that is no longer in surfaces_, for
    // example a panel just hidden.
    static QWidget* panelFor(LayerShellPanels* self, wl_surface* surface) {
        for (const auto& [widget, layer] : self->surfaces_) {
            if (layer->surface() == surface)
                return layer->widget();
        }
        return nullptr;
    }
    static void enter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x,
                      wl_fixed_t y) {
        PointerState& s = state();
        s.panel = panelFor(static_cast<LayerShellPanels*>(data), surface);
        s.position = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
    }
    static void leave(void*, wl_pointer*, uint32_t, wl_surface*) { state().panel = nullptr; }
    static void motion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        PointerState& s = state();
        s.position = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
        // Moves reach a widget only while a button is held; hovering with no button down sends
        // nothing.
        if (QWidget* target = s.pressed ? s.pressed.data() : nullptr)
            send(target, QEvent::MouseMove, Qt::NoButton);
    }
    static void button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t code, uint32_t pressed) {
        PointerState& s = state();
        // Side and extra buttons map to NoButton and are ignored.
        const Qt::MouseButton which = code == BTN_LEFT     ? Qt::LeftButton
                                      : code == BTN_RIGHT  ? Qt::RightButton
                                      : code == BTN_MIDDLE ? Qt::MiddleButton
                                                           : Qt::NoButton;
        // Both presses and releases are ignored while the pointer is outside every panel.
        if (which == Qt::NoButton || !s.panel)
            return;
        if (pressed == WL_POINTER_BUTTON_STATE_PRESSED) {
            s.buttons |= which;
            // childAt takes panel-local coordinates; the deepest child under the pointer takes the
            // press, or the panel itself over empty space.
            QWidget* target = s.panel->childAt(s.position.toPoint());
            s.pressed = target ? target : s.panel.data();
            send(s.pressed, QEvent::MouseButtonPress, which);
        } else {
            s.buttons &= ~which;
            if (s.pressed)
                send(s.pressed, QEvent::MouseButtonRelease, which);
            // pressed is cleared only when the last held button goes up: with left and right held,
            // releasing left still goes to the same widget.
            if (!s.buttons)
                s.pressed = nullptr;
        }
    }
    static void send(QWidget* target, QEvent::Type type, Qt::MouseButton which) {
        PointerState& s = state();
        if (!s.panel || !target)
            return;
        // Example: the pointer at (30,40) in the panel, over a child placed at (10,10), gives
        // local (20,30).
        const QPointF local = target->mapFrom(s.panel.data(), s.position);
        // The panel's geometry is taken as global: a panel at (100,200) with the pointer at
        // (30,40) gives (130,240).
        const QPointF global = s.panel->geometry().topLeft() + s.position;
        QMouseEvent event(type, local, local, global, which, s.buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // libwayland calls whichever listener slot matches an arriving event, so each slot needs a
    // function; scrolling and frame events are ignored, so panels get no wheel input.
    static void axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
    static void frame(void*, wl_pointer*) {}
    static void axisSource(void*, wl_pointer*, uint32_t) {}
    static void axisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
    static void axisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
    static void axisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
    // The initialiser order follows wl_pointer_listener's fields one for one.
    static constexpr wl_pointer_listener pointer{enter,        leave,       motion,     button,
                                                 axis,         frame,       axisSource, axisStop,
                                                 axisDiscrete, axisValue120};

    static void capabilities(void* data, wl_seat* seat, uint32_t caps) {
        auto* self = static_cast<LayerShellPanels*>(data);
        const bool hasPointer = caps & WL_SEAT_CAPABILITY_POINTER;
        // Capabilities can change at any time; the pointer is fetched when it appears and released
        // when it goes.
        if (hasPointer && !self->pointer_)
            self->setPointer(wl_seat_get_pointer(seat));
        else if (!hasPointer && self->pointer_)
            self->setPointer(nullptr);
    }
    static void name(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener seat{capabilities, name};
};

std::unique_ptr<LayerShellPanels> LayerShellPanels::create() {
    auto connection = WaylandConnection::open();
    if (!connection)
        return nullptr;
    std::unique_ptr<LayerShellPanels> panels(new LayerShellPanels(std::move(connection)));
    // The three globals are bound in the constructor; missing any one means no panels. A missing
    // seat is allowed and only means panels get no pointer input.
    if (!panels->compositor_ || !panels->shm_ || !panels->layerShell_) {
        // Names the first missing global, checked in the order layer shell, shared memory,
        // compositor.
        std::fprintf(stderr,
                     "quorvane: the Wayland compositor offers no %s; panels are ordinary "
                     "windows\n",
                     !panels->layerShell_ ? "zwlr_layer_shell_v1"
                     : !panels->shm_      ? "wl_shm"
                                          : "wl_compositor");
        return nullptr;
    }
    // Dispatch starts only once the object is known to be usable.
    panels->connection_->dispatchOnEventLoop();
    return panels;
}

LayerShellPanels::LayerShellPanels(std::unique_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)) {
    compositor_ = static_cast<wl_compositor*>(connection_->bind(&wl_compositor_interface, 4));
    shm_ = static_cast<wl_shm*>(connection_->bind(&wl_shm_interface, 1));
    layerShell_ =
        static_cast<zwlr_layer_shell_v1*>(connection_->bind(&zwlr_layer_shell_v1_interface, 4));
    seat_ = static_cast<wl_seat*>(connection_->bind(&wl_seat_interface, 5));
    if (seat_) {
        // this is the listener data the callbacks cast back; the destructor destroys the seat
        // before the object goes away.
        wl_seat_add_listener(seat_, &LayerShellPanelsListeners::seat, this);
    }
    // About 30 redraws a second, catching widget changes that arrive without any Show event.
    frames_.setInterval(33);
    connect(&frames_, &QTimer::timeout, this, &LayerShellPanels::drawAll);
}

LayerShellPanels::~LayerShellPanels() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    // Surfaces go first, while the compositor and layer shell they were made from still exist; the
    // pointer is released before its seat.
    surfaces_.clear();
    setPointer(nullptr);
    if (seat_)
        wl_seat_destroy(seat_);
    if (layerShell_) {
        // The layer shell's destroy request exists from version 3; an older binding can only drop
        // the proxy locally.
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(layerShell_)) >= 3)
            zwlr_layer_shell_v1_destroy(layerShell_);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell_));
    }
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    // Clears any held buttons and pressed widget, so a later instance starts clean.
    LayerShellPanelsListeners::state() = PointerState();
}

void LayerShellPanels::setPointer(wl_pointer* pointer) {
    // wl_pointer_release is a request to the compositor as well as freeing the proxy.
    if (pointer_)
        wl_pointer_release(pointer_);
    pointer_ = pointer;
    if (pointer_)
        wl_pointer_add_listener(pointer_, &LayerShellPanelsListeners::pointer, this);
}

void LayerShellPanels::watchApplication() {
    // Precondition: the application object must already exist.
    QCoreApplication::instance()->installEventFilter(this);
}

int LayerShellPanels::shownCount() const {
    int count = 0;
    // Counts only surfaces that have committed a buffer; a panel still waiting for its first
    // configure is in surfaces_ but not counted.
    for (const auto& [widget, layer] : surfaces_)
        count += layer->mapped() ? 1 : 0;
    return count;
}

bool LayerShellPanels::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only top-level widgets with the property set are handled; child Show and Hide events pass
    // through, and the base filter's result still lets Qt process every event.
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType() &&
        watched->property(panelProperty).toBool()) {
        auto* panel = static_cast<QWidget*>(watched);
        if (panel->isWindow()) {
            if (type == QEvent::Show)
                show(panel);
            else
                hide(panel);
        }
    }
    return QObject::eventFilter(watched, event);
}

void LayerShellPanels::show(QWidget* panel) {
    // Sent before Qt maps the window: Qt keeps it unmapped, and we show it instead.
    panel->setAttribute(Qt::WA_DontShowOnScreen, true);
    // operator[] inserts an empty entry on the first show; showing again reuses the existing
    // surface.
    auto& layer = surfaces_[panel];
    if (!layer) {
        layer = std::make_unique<LayerSurface>(panel, compositor_, shm_, layerShell_);
        // Each new surface adds one more destroyed handler; erasing a key that is already gone
        // does nothing, so the extra handlers are harmless.
        connect(panel, &QObject::destroyed, this, [this, panel] {
            surfaces_.erase(panel);
            connection_->flush();
        });
    }
    // Draws at once so the first commit goes out without waiting for the timer.
    layer->draw();
    connection_->flush();
    if (!frames_.isActive())
        frames_.start();
}

void LayerShellPanels::hide(QWidget* panel) {
    // Hiding destroys the LayerSurface and its Wayland objects; the next Show builds a fresh one.
    surfaces_.erase(panel);
    connection_->flush();
    // The timer runs only while at least one panel is shown.
    if (surfaces_.empty())
        frames_.stop();
}

void LayerShellPanels::drawAll() {
    for (const auto& [widget, layer] : surfaces_)
        layer->draw();
    connection_->flush();
}

} // namespace quorvane
