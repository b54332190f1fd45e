#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <pulse/pulseaudio.h>
#include <vector>

namespace quorvane {

// One source of the sound server, as its introspection reports it.
struct PulseSource {
    QString name;
    QString description;
    uint32_t index = PA_INVALID_INDEX;
    pa_sample_spec sampleSpec{};
    bool isMonitor = false; // the monitor of a sink rather than an input device
};

// A connection to a PulseAudio server (or PipeWire's pulse server) driven by a
// pa_threaded_mainloop of its own. Construction connects and waits; a failed connection
// stays usable as an object and reports why through errorText(). Callbacks set on the
// context run on the loop thread with the loop lock held.
class PulseConnection {
public:
    // Connects to `server` ("unix:/path", empty for the default one) without spawning a
    // server; gives up after timeoutMs.
    PulseConnection(const QString& server, const char* clientName, int timeoutMs = 5000);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // True while the context is ready.
    bool isConnected() const;
    // The server's reason for the last failure (pa_strerror), empty when none.
    QString errorText() const;

    pa_threaded_mainloop* mainloop() const { return mainloop_.get(); }
    pa_context* context() const { return context_.get(); }
    bool inLoopThread() const;

    // Holds the loop lock; does nothing on the loop thread itself, which already holds it.
    class Lock {
    public:
        explicit Lock(const PulseConnection& c);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* locked_ = nullptr;
    };

    // With the lock held, off the loop thread: waits until done() holds; false on timeout.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    // Waits for an operation to finish and releases it; false on timeout or a null op.
    bool waitFor(pa_operation* op, int timeoutMs);
    // Wakes waitUntil(); callable from loop callbacks.
    void signal() const;

    // Called on the loop thread when a ready connection fails or is closed by the server.
    void setOnDisconnected(std::function<void()> handler);

    // Blocking queries (not on the loop thread); empty or absent on failure.
    QString defaultSourceName();
    std::optional<PulseSource> sourceByName(const QString& name);
    std::vector<PulseSource> sources();

private:
    struct MainloopFree {
        void operator()(pa_threaded_mainloop* m) const { pa_threaded_mainloop_free(m); }
    };
    struct ContextUnref {
        void operator()(pa_context* c) const { pa_context_unref(c); }
    };
    static void onContextState(pa_context* c, void* self);
    void setError(int code);

    std::unique_ptr<pa_threaded_mainloop, MainloopFree> mainloop_;
    std::unique_ptr<pa_context, ContextUnref> context_;
    bool started_ = false;
    bool wasReady_ = false;
    int errorCode_ = 0;
    std::function<void()> onDisconnected_;
};

} // namespace quorvane
