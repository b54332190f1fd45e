/*
 * Wraps an audio-engine factory so that every engine it makes forwards each call to the real
 * engine. Through the trace callback, each engine also reports when it starts, when its capture
 * stream is ready and when its first buffer arrives.
 */
#include "composition/TracingAudioEngines.h"

#include <atomic>

namespace quorvane {
namespace {

class TracingEngine final : public AudioEngine {
public:
    TracingEngine(std::unique_ptr<AudioEngine> inner, std::function<void(const QString&)> trace)
        : inner_(std::move(inner))
        , trace_(std::move(trace)) {}

    AudioFormat outputFormat() const override { return inner_->outputFormat(); }
    AudioFormat inputFormat() const override { return inner_->inputFormat(); }
    void installTap(int bufferFrames, Tap tap) override {
        inner_->installTap(bufferFrames, [this, tap = std::move(tap)](const AudioBuffer& b) {
            // exchange returns the previous value, so only the first buffer of each engine is
            // announced, even when taps run on another thread. The flag is never reset, so a
            // restarted engine does not announce again.
            if (!announced_.exchange(true))
                trace_(QStringLiteral("first-audio-buffer"));
            tap(b);
        });
    }
    void removeTap() override { inner_->removeTap(); }
    bool start(QString* error) override {
        // This is traced before the inner start, so the gap to capture-stream-ready measures how
        // long the start takes. A failed start leaves only this line.
        trace_(QStringLiteral("audio-engine-start"));
        const bool started = inner_->start(error);
        if (started)
            trace_(QStringLiteral("capture-stream-ready"));
        return started;
    }
    void stop() override { inner_->stop(); }
    bool isRunning() const override { return inner_->isRunning(); }
    void setConfigurationChangeHandler(std::function<void()> handler) override {
        inner_->setConfigurationChangeHandler(std::move(handler));
    }
    AudioInput input() const override { return inner_->input(); }

private:
    std::unique_ptr<AudioEngine> inner_;
    std::function<void(const QString&)> trace_;
    std::atomic<bool> announced_{false};
};

} // namespace

TracingAudioEngines::TracingAudioEngines(AudioEngineFactory& inner,
                                         std::function<void(const QString&)> trace)
    : inner_(inner)
    , trace_(std::move(trace)) {}

std::unique_ptr<AudioEngine> TracingAudioEngines::makeAudioEngine(const QString& inputName) {
    return std::make_unique<TracingEngine>(inner_.makeAudioEngine(inputName), trace_);
}

} // namespace quorvane
