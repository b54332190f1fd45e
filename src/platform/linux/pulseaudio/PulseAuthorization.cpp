/*
 * Answers microphone and speech-recognition status. SourceWatch runs a thread that connects to the
 * server, subscribes to source and server events, and stores a status in reading_ under mutex_.
 * Callers read it through reading(), which waits at most kConnectTimeoutMs and only until the
 * first reading exists. changed_ wakes the watch thread on an event, loss of the connection or
 * shutdown; read_ wakes readers when a reading is stored. The thread cycles through connect,
 * watch, store unknown and wait 2 s until the destructor sets stopping_.
 */
#include "platform/linux/pulseaudio/PulseAuthorization.h"

#include "platform/linux/pocketsphinx/PocketSphinxDecoder.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognizerFactory.h"
#include "platform/linux/pulseaudio/PulseConnection.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvane {
namespace {

// Limits both the connection attempt and a reader's wait for the first reading.
constexpr int kConnectTimeoutMs = 2000;
constexpr auto kReconnectDelay = std::chrono::seconds(2);

} // namespace

// The thread that keeps the microphone's reading current.
class PulseAuthorization::SourceWatch {
public:
    explicit SourceWatch(QString server)
        : server_(std::move(server))
        , thread_([this] { run(); }) {}

    // stopping_ is set under the mutex before notifying so the thread cannot check the predicate
    // and miss it. join waits for any connection attempt or source query in progress to end first.
    ~SourceWatch() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Returns unknown if no reading arrives in time. Once any reading is stored, the predicate
    // holds and there is no wait.
    AuthorizationStatus reading() {
        std::unique_lock lock(mutex_);
        read_.wait_for(lock, std::chrono::milliseconds(kConnectTimeoutMs),
                       [this] { return reading_.has_value(); });
        return reading_.value_or(AuthorizationStatus::unknown);
    }

private:
    void run() {
        for (;;) {
            auto connection = std::make_unique<PulseConnection>(
                server_, "Quorvane permission watch", kConnectTimeoutMs);
            if (connection->isConnected())
                watch(*connection);
            // A failed connection or an ended watch both leave the reading unknown.
            store(AuthorizationStatus::unknown); // no server: nothing to capture from
            connection.reset();
            std::unique_lock lock(mutex_);
            // Returns true only when stopping_ is set; otherwise the thread reconnects after the
            // delay.
            if (changed_.wait_for(lock, kReconnectDelay, [this] { return stopping_; }))
                return;
        }
    }

    // Reads the sources at each change until the connection is lost or the watch ends.
    void watch(PulseConnection& connection) {
        // Runs on the loop thread when a ready connection drops.
        connection.setOnDisconnected([this] { note(&lost_); });
        {
            PulseConnection::Lock lock(connection);
            pa_context_set_subscribe_callback(connection.context(), &SourceWatch::onEvent, this);
            if (pa_operation* op = pa_context_subscribe(
                    connection.context(),
                    static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                        PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr))
                pa_operation_unref(op);
        }
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                // Cleared before reading, so an event that arrives during the read causes another
                // pass.
                dirty_ = false;
            }
            const std::vector<PulseSource> sources = connection.sources();
            // Zero sources, or only monitors, give unknown.
            const bool hasInput = std::any_of(sources.begin(), sources.end(),
                                              [](const PulseSource& s) { return !s.isMonitor; });
            // Nothing to capture from is not a refusal the user could lift: "unavailable".
            store(hasInput && connection.isConnected() ? AuthorizationStatus::authorized
                                                       : AuthorizationStatus::unknown);
            std::unique_lock lock(mutex_);
            // Blocks until an event, loss of the connection or shutdown.
            changed_.wait(lock, [this] { return dirty_ || lost_ || stopping_; });
            if (lost_ || stopping_)
                break;
        }
        PulseConnection::Lock lock(connection);
        // Cleared under the loop lock so no onEvent call is running or will run once the
        // connection's subscription outlives this loop.
        pa_context_set_subscribe_callback(connection.context(), nullptr, nullptr);
        std::lock_guard state(mutex_);
        // Reset so the next connection starts without a stale loss.
        lost_ = false;
    }

    // On the loop thread: a source came, went or changed, or the server's defaults did.
    static void onEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
        // Only flags the change. The blocking sources() query runs on the watch thread, since it
        // must not run on the loop thread.
        static_cast<SourceWatch*>(self)->note(&static_cast<SourceWatch*>(self)->dirty_);
    }

    void note(bool* flag) {
        {
            std::lock_guard lock(mutex_);
            *flag = true;
        }
        changed_.notify_all();
    }

    void store(AuthorizationStatus status) {
        {
            std::lock_guard lock(mutex_);
            reading_ = status;
        }
        read_.notify_all();
    }

    const QString server_;
    std::mutex mutex_;
    std::condition_variable changed_, read_;
    std::optional<AuthorizationStatus> reading_;
    bool dirty_ = false, lost_ = false, stopping_ = false;
    std::thread thread_; // last: starts once the rest is made
};

// An empty speechModelDirectory uses the recognizer's installed directory.
PulseAuthorization::PulseAuthorization(QString server, QString speechModelDirectory)
    : watch_(std::make_unique<SourceWatch>(std::move(server)))
    , speechModelDirectory_(speechModelDirectory.isEmpty()
                                ? PocketSphinxRecognizerFactory::installedModelDirectory()
                                : std::move(speechModelDirectory)) {}

PulseAuthorization::~PulseAuthorization() = default;

AuthorizationStatus PulseAuthorization::microphoneStatus() const {
    return watch_->reading();
}

void PulseAuthorization::requestMicrophoneAccess(std::function<void(bool granted)> answer) {
    // The first call may wait up to 2 s for the watch thread's first reading.
    const bool granted = microphoneStatus() == AuthorizationStatus::authorized;
    if (answer)
        answer(granted);
}

AuthorizationStatus PulseAuthorization::speechRecognitionStatus() const {
    // Missing model files are nothing the user could grant: "unavailable", never "denied".
    return PocketSphinxDecoder::isInstalledIn(speechModelDirectory_)
               ? AuthorizationStatus::authorized
               : AuthorizationStatus::unknown;
}

void PulseAuthorization::requestSpeechRecognitionAuthorization(
    std::function<void(AuthorizationStatus status)> answer) {
    if (answer)
        answer(speechRecognitionStatus());
}

} // namespace quorvane
