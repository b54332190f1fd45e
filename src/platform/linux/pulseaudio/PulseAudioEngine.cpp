/*
 * Records one sound-server source into 32-bit float buffers and hands them to a tap. The
 * constructor opens a PulseConnection, picks the source, fixes the format and subscribes to source
 * and server events. start() opens a record stream and waits until it is ready; after that, onRead
 * on the loop thread appends samples to pending_, and deliverFullBuffers passes each whole buffer
 * to the tap. Stream failure, removal of the source, a new default source while following the
 * default, and connection loss all go through reportChange, which calls the configuration-change
 * handler at most once. The loop-guarded members are touched only under the loop lock, which loop
 * callbacks already hold.
 */
#include "platform/linux/pulseaudio/PulseAudioEngine.h"

#include <algorithm>
#include <cstring>

namespace quorvane {
namespace {

// How long start() waits for the record stream to become ready or fail.
constexpr int kTimeoutMs = 5000;

// Turns a PulseAudio error code into the server library's message; every failure text in this file
// comes from here.
QString serverText(int code) {
    return QString::fromUtf8(pa_strerror(code));
}

} // namespace

PulseAudioEngine::PulseAudioEngine(const QString& server, const QString& inputName) {
    // Connected only now, so the loop thread starts after every member is in place.
    connection_ = std::make_unique<PulseConnection>(server, "Quorvane");
    // Returns before format_ is set and records why, so start() reports this reason.
    if (!connection_->isConnected()) {
        unavailableReason_ = connection_->errorText();
        return;
    }
    std::optional<PulseSource> source = connection_->sourceByName(inputName);
    // An empty inputName makes sourceByName return nothing without asking the server, so the
    // engine follows the default. A name that finds a monitor does the same.
    followsDefault_ = !source || source->isMonitor;
    if (followsDefault_)
        source = connection_->sourceByName(connection_->defaultSourceName());
    // A default source that is a monitor would record what the speakers play: no microphone.
    if (!source || source->isMonitor || source->sampleSpec.rate == 0 ||
        source->sampleSpec.channels == 0) {
        // A zero rate or channel count would give buffers with no frames to fill, so it is treated
        // the same as having no source.
        unavailableReason_ = serverText(PA_ERR_NOENTITY);
        return;
    }
    sourceName_ = source->name;
    sourceDescription_ = source->description;
    // onSubscription matches removal events against this index.
    sourceIndex_ = source->index;
    format_ = AudioFormat{static_cast<double>(source->sampleSpec.rate),
                          static_cast<int>(source->sampleSpec.channels)};

    // Runs on the loop thread when a ready connection fails or is closed by the server.
    connection_->setOnDisconnected([this] {
        running_ = false;
        reportChange();
    });
    // Holding the lock keeps the loop thread from delivering events before the callback and its
    // subscription are both in place.
    PulseConnection::Lock lock(*connection_);
    pa_context_set_subscribe_callback(connection_->context(), &PulseAudioEngine::onSubscription,
                                      this);
    pa_operation* op =
        pa_context_subscribe(connection_->context(),
                             static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                                 PA_SUBSCRIPTION_MASK_SERVER),
                             nullptr, nullptr);
    // The subscription result is not awaited; this only drops our reference to the operation.
    if (op)
        pa_operation_unref(op);
}

// connection_ is declared first, so it would otherwise be destroyed last. Resetting it here stops
// the loop thread while the tap and handler it may call still exist; retired_ is loop-guarded, so
// it is released under the lock.
PulseAudioEngine::~PulseAudioEngine() {
    stop();
    {
        PulseConnection::Lock lock(*connection_);
        retired_.reset();
    }
    connection_.reset();
}

void PulseAudioEngine::installTap(int bufferFrames, Tap tap) {
    PulseConnection::Lock lock(*connection_);
    tap_ = std::move(tap);
    // Clamped so that, for example, 0 becomes 1 and a buffer never has zero frames.
    bufferFrames_ = std::max(1, bufferFrames);
    pending_.clear();
    // Raising the generation ends any deliverFullBuffers loop that is running, when a tap replaces
    // itself from inside its own call.
    ++tapGeneration_;
}

void PulseAudioEngine::removeTap() {
    // Taps run on the loop thread with the loop lock held, so once we hold the lock no tap
    // is running, and with tap_ cleared none will run again.
    PulseConnection::Lock lock(*connection_);
    tap_ = nullptr;
    pending_.clear();
    ++tapGeneration_;
}

// Fails, and fills *error when it is given, for each of these cases: no usable source, a call from
// the loop thread, a connection that is not ready, stream creation or connection failure, and a
// stream that fails or takes longer than kTimeoutMs to become ready.
bool PulseAudioEngine::start(QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!format_.isUsable())
        return fail(unavailableReason_.isEmpty() ? serverText(PA_ERR_NOENTITY)
                                                 : unavailableReason_);
    // Waiting here would block the very thread that must report the stream ready.
    if (connection_->inLoopThread())
        return fail(serverText(PA_ERR_BADSTATE));
    PulseConnection::Lock lock(*connection_);
    // A second start while running succeeds without making a new stream.
    if (running_)
        return true;
    pa_context* context = connection_->context();
    if (pa_context_get_state(context) != PA_CONTEXT_READY)
        return fail(connection_->errorText().isEmpty() ? serverText(PA_ERR_CONNECTIONTERMINATED)
                                                       : connection_->errorText());
    // A stream retired from inside its own callback is released here, off the loop thread.
    retired_.reset();

    pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(format_.sampleRate),
                              static_cast<uint8_t>(format_.channelCount)};
    stream_.reset(pa_stream_new(context, "Dictation", &sampleSpec, nullptr));
    if (!stream_)
        return fail(serverText(pa_context_errno(context)));
    pa_stream_set_state_callback(stream_.get(), &PulseAudioEngine::onStreamState, this);
    pa_stream_set_read_callback(stream_.get(), &PulseAudioEngine::onRead, this);

    pa_buffer_attr attr;
    // Setting every byte to 0xff makes each uint32_t field -1, which the server reads as its
    // default.
    std::memset(&attr, 0xff, sizeof attr); // server defaults for everything else
    // Bytes per read fragment. For example, 1024 frames of stereo float are 1024 × 2 × 4 = 8192
    // bytes.
    attr.fragsize = static_cast<uint32_t>(bufferFrames_ * pa_frame_size(&sampleSpec));
    const QByteArray source = sourceName_.toUtf8();
    // ADJUST_LATENCY lets the server size its latency from fragsize. DONT_MOVE keeps the stream on
    // this source rather than letting the server move it elsewhere.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_.get(), source.constData(), &attr, flags) < 0) {
        const QString why = serverText(pa_context_errno(context));
        disconnectStream();
        return fail(why);
    }
    // Waits with the lock held; onStreamState signals on each state change so the predicate is
    // checked again.
    const bool settled = connection_->waitUntil(
        [this] {
            const pa_stream_state_t s = pa_stream_get_state(stream_.get());
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        },
        kTimeoutMs);
    if (!settled || pa_stream_get_state(stream_.get()) != PA_STREAM_READY) {
        // A timeout gets its own message, because the context's errno says nothing about it.
        const QString why =
            serverText(settled ? pa_context_errno(context) : static_cast<int>(PA_ERR_TIMEOUT));
        disconnectStream();
        return fail(why);
    }
    running_ = true;
    return true;
}

void PulseAudioEngine::stop() {
    PulseConnection::Lock lock(*connection_);
    disconnectStream();
    running_ = false;
    // Leftover samples are cleared so a later start does not deliver audio from before the stop.
    pending_.clear();
}

bool PulseAudioEngine::isRunning() const {
    PulseConnection::Lock lock(*connection_);
    return running_;
}

void PulseAudioEngine::setConfigurationChangeHandler(std::function<void()> handler) {
    PulseConnection::Lock lock(*connection_);
    onConfigurationChange_ = std::move(handler);
    // A change that happened before anyone listened is still news.
    if (changed_ && !changeDelivered_ && onConfigurationChange_) {
        changeDelivered_ = true;
        auto call = onConfigurationChange_;
        call();
    }
}

void PulseAudioEngine::disconnectStream() {
    if (!stream_)
        return;
    // Callbacks are cleared before disconnecting so the state change it causes does not reach
    // onStreamState and report a change.
    pa_stream_set_read_callback(stream_.get(), nullptr, nullptr);
    pa_stream_set_state_callback(stream_.get(), nullptr, nullptr);
    pa_stream_disconnect(stream_.get());
    if (connection_->inLoopThread())
        retired_ = std::move(stream_); // still inside one of its callbacks
    else
        stream_.reset();
}

// changed_ stays set even without a handler, so setConfigurationChangeHandler can still deliver
// the change later; changeDelivered_ keeps delivery to at most once.
void PulseAudioEngine::reportChange() {
    changed_ = true;
    if (changeDelivered_ || !onConfigurationChange_)
        return;
    changeDelivered_ = true;
    auto call = onConfigurationChange_; // the handler may clear itself
    call();
}

// The byte count is ignored; readAvailable asks the stream how much is readable.
void PulseAudioEngine::onRead(pa_stream* s, size_t, void* self) {
    static_cast<PulseAudioEngine*>(self)->readAvailable(s);
}

void PulseAudioEngine::readAvailable(pa_stream* s) {
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Each successful peek must be matched by pa_stream_drop; a peek that fails or returns
        // zero bytes ends the loop without one.
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
            break;
        // For example, 8192 bytes give 2048 samples, which is 1024 stereo frames.
        const size_t count = bytes / sizeof(float);
        // Without a tap, fragments are still dropped so the server's buffer does not fill.
        if (tap_) {
            if (data) {
                const auto* samples = static_cast<const float*>(data);
                pending_.insert(pending_.end(), samples, samples + count);
            } else {
                pending_.insert(pending_.end(), count, 0.0f); // a hole: keep time with silence
            }
        }
        pa_stream_drop(s);
    }
    deliverFullBuffers();
}

// Hands each full buffer to the tap as a span into pending_, so the tap must not keep the span
// after its call. For example, with 1024 frames × 2 channels = 2048 samples and 5000 pending, two
// buffers go out, offset ends at 4096, and 904 samples wait for the next read.
void PulseAudioEngine::deliverFullBuffers() {
    if (!tap_) {
        pending_.clear();
        return;
    }
    const size_t perBuffer = static_cast<size_t>(bufferFrames_) * format_.channelCount;
    const unsigned generation = tapGeneration_;
    const Tap tap = tap_; // the tap may remove or replace itself
    size_t offset = 0;
    // If the tap installs or removes a tap, pending_ has been cleared and the generation has
    // changed, so delivery stops before using the old positions.
    while (pending_.size() - offset >= perBuffer && generation == tapGeneration_) {
        tap(AudioBuffer{std::span<const float>(pending_.data() + offset, perBuffer), format_});
        offset += perBuffer;
    }
    // After a generation change pending_ is already empty, and erasing up to offset would run past
    // its end.
    if (generation == tapGeneration_)
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PulseAudioEngine::onStreamState(pa_stream* s, void* userdata) {
    auto* self = static_cast<PulseAudioEngine*>(userdata);
    // Wakes start()'s waitUntil on every state change.
    self->connection_->signal();
    // Only a failure after start() succeeded counts as a change; start() reports failures that
    // happen while it is waiting.
    if (self->running_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
        self->running_ = false;
        self->reportChange();
    }
}

void PulseAudioEngine::onSubscription(pa_context* c, pa_subscription_event_type_t type,
                                      uint32_t index, void* userdata) {
    auto* self = static_cast<PulseAudioEngine*>(userdata);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // Only removal of the recorded source by its index counts; other sources coming and going are
    // ignored.
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_REMOVE &&
        index == self->sourceIndex_) {
        self->reportChange();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
        // The server changed something; find out whether it was the default source.
        if (pa_operation* op = pa_context_get_server_info(c, &PulseAudioEngine::onServerInfo, self))
            pa_operation_unref(op);
    }
}

// info is null when the query fails. A missing default name becomes an empty string; when
// following the default, that differs from sourceName_ and is reported as a change.
void PulseAudioEngine::onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* self = static_cast<PulseAudioEngine*>(userdata);
    if (!info)
        return;
    const QString current =
        info->default_source_name ? QString::fromUtf8(info->default_source_name) : QString();
    if (self->followsDefault_ && current != self->sourceName_)
        self->reportChange();
}

} // namespace quorvane
