/*
 * Owns a second libwayland client connection. open connects, and the first round trip fills
 * globals_ through the registry listener, which also drops any global the compositor withdraws.
 * bind finds a global by interface name and binds it at a capped version. After
 * dispatchOnEventLoop, a QSocketNotifier on the display's descriptor drives dispatchWaiting, and
 * every failure path goes through reportBroken, which prints at most one message for the whole
 * connection.
 */
#include "platform/linux/wayland/WaylandConnection.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <wayland-client.h>

namespace quorvane {

struct WaylandRegistryListener {
    static void global(void* data, wl_registry*, uint32_t name, const char* interface,
                       uint32_t version) {
        auto* self = static_cast<WaylandConnection*>(data);
        self->globals_.push_back({name, QString::fromUtf8(interface), version});
    }
    static void globalRemove(void* data, wl_registry*, uint32_t name) {
        auto* self = static_cast<WaylandConnection*>(data);
        std::erase_if(self->globals_, [name](const auto& g) { return g.name == name; });
    }
    static constexpr wl_registry_listener listener{global, globalRemove};
};

std::unique_ptr<WaylandConnection> WaylandConnection::open() {
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return nullptr;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "quorvane: could not connect to the Wayland compositor %s: %s\n",
                     name.constData(), std::strerror(errno));
        return nullptr;
    }
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // A failed round trip has already been reported; a compositor that answers but announces no
    // globals is treated as unusable.
    if (!connection->roundtrip() || connection->globals_.empty())
        return nullptr;
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display)
    : display_(display)
    , registry_(wl_display_get_registry(display)) {
    wl_registry_add_listener(registry_, &WaylandRegistryListener::listener, this);
}

WaylandConnection::~WaylandConnection() {
    // The notifier goes first so it no longer watches the descriptor that disconnect closes.
    notifier_.reset();
    if (registry_)
        wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

QStringList WaylandConnection::globalNames() const {
    QStringList names;
    for (const Global& g : globals_)
        names << g.interface;
    return names;
}

uint32_t WaylandConnection::boundVersion(const wl_interface* interface, uint32_t maxVersion) const {
    for (const Global& g : globals_) {
        if (g.interface == QLatin1String(interface->name))
            return std::min({g.version, maxVersion, uint32_t(interface->version)});
    }
    return 0;
}

void* WaylandConnection::bind(const wl_interface* interface, uint32_t maxVersion) {
    for (const Global& g : globals_) {
        if (g.interface == QLatin1String(interface->name))
            return wl_registry_bind(registry_, g.name, interface,
                                    boundVersion(interface, maxVersion));
    }
    return nullptr;
}

void WaylandConnection::dispatchOnEventLoop() {
    if (notifier_)
        return;
    notifier_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    // On failure the notifier is disabled so a dead socket does not keep waking the loop.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        if (!dispatchWaiting()) {
            reportBroken("reading");
            notifier_->setEnabled(false);
        }
    });
    // Events read while waiting for a round trip are queued but not yet dispatched.
    wl_display_dispatch_pending(display_);
    flush();
}

bool WaylandConnection::dispatchWaiting() {
    // A round trip made after the event loop saw the socket readable (by another handler of
    // the same loop pass) may have read everything: read only what is there, never wait.
    while (wl_display_prepare_read(display_) != 0) {
        // prepare_read refuses while events are queued; dispatching them empties the queue so that
        // the read can be prepared.
        if (wl_display_dispatch_pending(display_) < 0)
            return false;
    }
    pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
    // With a zero timeout the read happens only if bytes are already waiting; otherwise the
    // prepared read is cancelled, since libwayland needs one or the other.
    if (::poll(&readable, 1, 0) > 0) {
        if (wl_display_read_events(display_) < 0)
            return false;
    } else {
        wl_display_cancel_read(display_);
    }
    return wl_display_dispatch_pending(display_) >= 0;
}

bool WaylandConnection::flush() {
    // EAGAIN means the socket is full; the unsent requests stay buffered for a later flush, so it
    // is not a failure.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        reportBroken("writing");
        return false;
    }
    // broken() still decides the result, so a connection that failed earlier returns false here
    // too.
    return !broken();
}

bool WaylandConnection::roundtrip() {
    if (wl_display_roundtrip(display_) < 0) {
        reportBroken("a round trip");
        return false;
    }
    return true;
}

bool WaylandConnection::broken() const {
    return wl_display_get_error(display_) != 0;
}

void WaylandConnection::reportBroken(const char* during) {
    // The flag keeps repeated failures, such as the notifier firing again or a later flush, down
    // to one message.
    if (reported_)
        return;
    reported_ = true;
    const int error = wl_display_get_error(display_);
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    // Only EPROTO carries a protocol error that names the object; any other error prints the
    // system error text.
    const uint32_t code =
        error == EPROTO ? wl_display_get_protocol_error(display_, &interface, &id) : 0;
    if (interface)
        std::fprintf(stderr,
                     "quorvane: the Wayland compositor ended our connection during %s: "
                     "protocol error %u on %s@%u\n",
                     during, code, interface->name, id);
    else
        std::fprintf(stderr, "quorvane: the Wayland connection failed during %s: %s\n", during,
                     std::strerror(error ? error : errno));
}

} // namespace quorvane
