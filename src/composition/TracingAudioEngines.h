#pragma once

#include "platform/AudioEngine.h"

#include <QString>
#include <functional>

namespace quorvane {

// Wraps an AudioEngineFactory so that each engine's start ("audio-engine-start"), its stream
// running ("capture-stream-ready") and the first buffer it captures ("first-audio-buffer")
// are announced (with the time) through `trace`. Used when QUORVANE_TRACE is set, to
// measure how soon after the hotkey audio arrives.
class TracingAudioEngines final : public AudioEngineFactory {
public:
    TracingAudioEngines(AudioEngineFactory& inner, std::function<void(const QString&)> trace);
    std::unique_ptr<AudioEngine> makeAudioEngine(const QString& inputName) override;
    std::optional<Inputs> inputs(QString* error) override { return inner_.inputs(error); }

private:
    AudioEngineFactory& inner_;
    std::function<void(const QString&)> trace_;
};

} // namespace quorvane
