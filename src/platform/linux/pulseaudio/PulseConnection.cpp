/*
 * Owns a threaded main loop and a context connected to a PulseAudio server. The constructor
 * connects and blocks until the context is ready, fails or times out. Each blocking query starts
 * an introspection operation and then sleeps in waitFor and waitUntil on the main loop's
 * condition; loop-thread callbacks fill a query struct on the caller's stack and signal after each
 * call. Lock takes the loop lock except on the loop thread, and every wait needs it held.
 * errorCode_ keeps the last failure, and onContextState reports the loss of a ready connection
 * through onDisconnected_.
 */
#include "platform/linux/pulseaudio/PulseConnection.h"

#include <cerrno>
#include <cstring>

namespace quorvane {
namespace {

// Lives on waitUntil's stack; the timer is freed before that call returns, so the callback never
// sees a dead flag.
struct TimeoutFlag {
    pa_threaded_mainloop* mainloop;
    bool expired = false;
};

void onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* flag = static_cast<TimeoutFlag*>(userdata);
    flag->expired = true;
    // Runs on the loop thread; the signal wakes the waiter so it sees expired.
    pa_threaded_mainloop_signal(flag->mainloop, 0);
}

struct SourceQuery {
    PulseConnection* connection;
    std::vector<PulseSource> found;
};

// Called once for each source and once more with eol set. It signals every time so the waiter
// checks the operation's state again.
void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* query = static_cast<SourceQuery*>(userdata);
    if (eol == 0 && info) {
        PulseSource s;
        s.name = QString::fromUtf8(info->name);
        // A source without a description is shown by its name.
        s.description = info->description ? QString::fromUtf8(info->description) : s.name;
        s.index = info->index;
        s.sampleSpec = info->sample_spec;
        // A monitor plays back an output. Some servers (PipeWire) mark it only by class;
        // a source remapped from a monitor is a filter, as a user's own setup makes it.
        const char* deviceClass =
            info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_DEVICE_CLASS) : nullptr;
        s.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX ||
                      (deviceClass && std::strcmp(deviceClass, "monitor") == 0);
        query->found.push_back(std::move(s));
    }
    query->connection->signal();
}

struct ServerQuery {
    PulseConnection* connection;
    QString defaultSource;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* query = static_cast<ServerQuery*>(userdata);
    // If the server reports no default source, defaultSource stays empty.
    if (info && info->default_source_name)
        query->defaultSource = QString::fromUtf8(info->default_source_name);
    query->connection->signal();
}

} // namespace

PulseConnection::PulseConnection(const QString& server, const char* clientName, int timeoutMs)
    : mainloop_(pa_threaded_mainloop_new()) {
    if (!mainloop_) {
        setError(PA_ERR_INTERNAL);
        return;
    }
    context_.reset(pa_context_new(pa_threaded_mainloop_get_api(mainloop_.get()), clientName));
    if (!context_) {
        setError(PA_ERR_INTERNAL);
        return;
    }
    pa_context_set_state_callback(context_.get(), &PulseConnection::onContextState, this);
    const QByteArray address = server.toUtf8();
    // A null address lets the library pick the default server; NOAUTOSPAWN means a missing server
    // is a failure rather than being started.
    if (pa_context_connect(context_.get(), server.isEmpty() ? nullptr : address.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        setError(pa_context_errno(context_.get()));
        return;
    }
    // Set before the loop thread exists: its callbacks read it.
    started_ = true;
    if (pa_threaded_mainloop_start(mainloop_.get()) < 0) {
        started_ = false;
        setError(PA_ERR_INTERNAL);
        return;
    }
    // waitUntil needs the loop lock held off the loop thread.
    Lock lock(*this);
    const bool settled = waitUntil(
        [this] {
            const pa_context_state_t s = pa_context_get_state(context_.get());
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        timeoutMs);
    // wasReady_ is set only on success, so onContextState reports loss only for a connection that
    // was ready.
    if (!settled)
        setError(PA_ERR_TIMEOUT);
    else if (pa_context_get_state(context_.get()) != PA_CONTEXT_READY)
        setError(pa_context_errno(context_.get()));
    else
        wasReady_ = true;
}

PulseConnection::~PulseConnection() {
    if (context_) {
        {
            Lock lock(*this);
            // Callbacks are cleared before disconnecting so teardown does not run onDisconnected_
            // or a subscriber.
            pa_context_set_state_callback(context_.get(), nullptr, nullptr);
            pa_context_set_subscribe_callback(context_.get(), nullptr, nullptr);
            pa_context_disconnect(context_.get());
        }
    }
    // The loop is stopped before the context and main loop are freed, so no callback runs on freed
    // objects.
    if (started_)
        pa_threaded_mainloop_stop(mainloop_.get());
    context_.reset();
    mainloop_.reset();
}

bool PulseConnection::isConnected() const {
    if (!context_)
        return false;
    Lock lock(*this);
    return pa_context_get_state(context_.get()) == PA_CONTEXT_READY;
}

QString PulseConnection::errorText() const {
    Lock lock(*this);
    return errorCode_ == 0 ? QString() : QString::fromUtf8(pa_strerror(errorCode_));
}

void PulseConnection::setError(int code) {
    // A zero code becomes PA_ERR_UNKNOWN, so errorText() is never empty after a failure.
    errorCode_ = code != 0 ? code : PA_ERR_UNKNOWN;
}

bool PulseConnection::inLoopThread() const {
    return started_ && pa_threaded_mainloop_in_thread(mainloop_.get());
}

PulseConnection::Lock::Lock(const PulseConnection& c) {
    // Before the loop starts there is no other thread to exclude; on the loop thread the lock is
    // already held.
    if (c.started_ && !c.inLoopThread()) {
        locked_ = c.mainloop_.get();
        pa_threaded_mainloop_lock(locked_);
    }
}

PulseConnection::Lock::~Lock() {
    if (locked_)
        pa_threaded_mainloop_unlock(locked_);
}

// pa_threaded_mainloop_wait releases the lock while it sleeps. A timer event sets the flag after
// timeoutMs; for example, 5000 ms is added as 5,000,000 µs. On the loop thread, or without a loop,
// done() is checked once and never waited on.
bool PulseConnection::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (!started_ || inLoopThread())
        return done();
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_.get());
    TimeoutFlag flag{mainloop_.get()};
    struct timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC);
    pa_time_event* timer = api->time_new(api, &when, &onTimeout, &flag);
    bool ok = done();
    while (!ok && !flag.expired) {
        pa_threaded_mainloop_wait(mainloop_.get());
        ok = done();
    }
    api->time_free(timer);
    return ok;
}

bool PulseConnection::waitFor(pa_operation* op, int timeoutMs) {
    if (!op)
        return false;
    const bool finished =
        waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeoutMs);
    if (!finished)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return finished;
}

void PulseConnection::signal() const {
    if (started_)
        pa_threaded_mainloop_signal(mainloop_.get(), 0);
}

void PulseConnection::setOnDisconnected(std::function<void()> handler) {
    Lock lock(*this);
    onDisconnected_ = std::move(handler);
}

void PulseConnection::onContextState(pa_context* c, void* userdata) {
    auto* self = static_cast<PulseConnection*>(userdata);
    const pa_context_state_t state = pa_context_get_state(c);
    // wasReady_ is cleared so the handler runs once for each loss.
    if (self->wasReady_ && !PA_CONTEXT_IS_GOOD(state)) {
        self->wasReady_ = false;
        self->setError(pa_context_errno(c));
        if (self->onDisconnected_)
            self->onDisconnected_();
    }
    // Wakes the constructor's wait, whatever the new state is.
    self->signal();
}

QString PulseConnection::defaultSourceName() {
    if (!isConnected())
        return {};
    Lock lock(*this);
    ServerQuery query{this, {}};
    // On failure or timeout the result is empty.
    waitFor(pa_context_get_server_info(context_.get(), &onServerInfo, &query), 5000);
    return query.defaultSource;
}

std::optional<PulseSource> PulseConnection::sourceByName(const QString& name) {
    // An empty name returns nothing without asking the server.
    if (name.isEmpty() || !isConnected())
        return std::nullopt;
    Lock lock(*this);
    SourceQuery query{this, {}};
    const QByteArray utf8 = name.toUtf8();
    waitFor(
        pa_context_get_source_info_by_name(context_.get(), utf8.constData(), &onSourceInfo, &query),
        5000);
    if (query.found.empty())
        return std::nullopt;
    // A lookup by name reports at most one source before its end marker.
    return query.found.front();
}

std::vector<PulseSource> PulseConnection::sources() {
    if (!isConnected())
        return {};
    Lock lock(*this);
    SourceQuery query{this, {}};
    waitFor(pa_context_get_source_info_list(context_.get(), &onSourceInfo, &query), 5000);
    return query.found;
}

} // namespace quorvane
