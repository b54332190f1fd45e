#pragma once

#include "platform/AudioEngine.h"
#include "platform/linux/pulseaudio/PulseConnection.h"

#include <vector>

namespace quorvane {

// Captures a source of the server with a PulseAudio record stream: the one asked for, or the
// server's default source when none is asked for or the server has no such input. The source
// and its sample format are fixed when the engine is made; a source that is the monitor of an
// output counts as none (formats unusable, start fails); the tap receives 32-bit
// float buffers at that rate and channel count on the connection's loop thread. A change of the
// default source (while the engine records the default), the removal of the recorded source or
// the loss of the server is reported once
// through the configuration-change handler; the engine is stale after it.
// Do not call start() or destroy the engine from the tap or the handler.
class PulseAudioEngine final : public AudioEngine {
public:
    // Connects to `server` (empty: the default server) and looks up the source named
    // inputName, or the default source when inputName is empty or names no input.
    explicit PulseAudioEngine(const QString& server = {}, const QString& inputName = {});
    ~PulseAudioEngine() override;

    AudioFormat outputFormat() const override { return format_; }
    AudioFormat inputFormat() const override { return format_; }
    void installTap(int bufferFrames, Tap tap) override;
    void removeTap() override;
    bool start(QString* error) override;
    void stop() override;
    bool isRunning() const override;
    void setConfigurationChangeHandler(std::function<void()> handler) override;
    AudioInput input() const override { return {sourceName_, sourceDescription_}; }

    // The source this engine records from; empty when there is none.
    QString sourceName() const { return sourceName_; }

private:
    struct StreamUnref {
        void operator()(pa_stream* s) const { pa_stream_unref(s); }
    };
    static void onRead(pa_stream* s, size_t bytes, void* self);
    static void onStreamState(pa_stream* s, void* self);
    static void onSubscription(pa_context* c, pa_subscription_event_type_t type, uint32_t index,
                               void* self);
    static void onServerInfo(pa_context* c, const pa_server_info* info, void* self);
    void readAvailable(pa_stream* s);
    void deliverFullBuffers();
    void disconnectStream();
    void reportChange();

    std::unique_ptr<PulseConnection> connection_;
    QString sourceName_;
    QString sourceDescription_;
    bool followsDefault_ = true; // recording the default source, so a new default is a change
    uint32_t sourceIndex_ = PA_INVALID_INDEX;
    AudioFormat format_;
    QString unavailableReason_;

    // Guarded by the loop lock.
    std::unique_ptr<pa_stream, StreamUnref> stream_;
    bool running_ = false;
    Tap tap_;
    int bufferFrames_ = 1024;
    std::vector<float> pending_;
    unsigned tapGeneration_ = 0;
    std::unique_ptr<pa_stream, StreamUnref> retired_; // stopped from its own callback
    bool changed_ = false;
    bool changeDelivered_ = false;
    std::function<void()> onConfigurationChange_;
};

} // namespace quorvane
