#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;
struct wl_display;
struct wl_interface;
struct wl_registry;

namespace quorvane {

// A Wayland connection of our own, beside the one of Qt's platform plugin: the compositor's
// globals, binding them, and reading events on the Qt event loop. Proxies bound through it
// must be destroyed by their owners before the connection.
class WaylandConnection {
public:
    struct Global {
        uint32_t name = 0;
        QString interface;
        uint32_t version = 0;
    };

    // Connects to WAYLAND_DISPLAY (or WAYLAND_SOCKET) and reads the globals; null (with a
    // warning naming the display) when neither is set or the compositor does not answer.
    static std::unique_ptr<WaylandConnection> open();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    const std::vector<Global>& globals() const { return globals_; }
    // The interface names of the globals, in the order the compositor announced them.
    QStringList globalNames() const;

    // Binds the first global of interface at the lower of its version and maxVersion; null
    // when the compositor does not offer it.
    void* bind(const wl_interface* interface, uint32_t maxVersion);
    // The version a proxy bound by bind() has; 0 when the interface is not offered.
    uint32_t boundVersion(const wl_interface* interface, uint32_t maxVersion) const;

    // Reads and dispatches events whenever the compositor writes (needs a Qt event loop on
    // this thread). A broken connection is reported once on standard error and not read again.
    void dispatchOnEventLoop();
    // Dispatches the events that have arrived, reading what the socket holds without waiting
    // for more; false when the connection is broken.
    bool dispatchWaiting();
    // Sends the requests made so far; false when the connection is broken.
    bool flush();
    // Waits until the compositor has handled every request made so far, dispatching the
    // events that arrive; false when the connection is broken.
    bool roundtrip();
    // True once the connection has failed (a protocol error or a lost compositor).
    bool broken() const;

private:
    explicit WaylandConnection(wl_display* display);
    void reportBroken(const char* during);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::vector<Global> globals_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool reported_ = false;

    friend struct WaylandRegistryListener;
};

} // namespace quorvane
