#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quorvane {

// The shape of audio on a bus. A sample rate or channel count of 0 means "no audio".
struct AudioFormat {
    double sampleRate = 0;
    int channelCount = 0;
    bool isUsable() const { return sampleRate > 0 && channelCount > 0; }
};

// One buffer of captured audio: 32-bit float samples, interleaved by channel.
struct AudioBuffer {
    std::span<const float> samples; // frameCount() * format.channelCount values
    AudioFormat format;
    int frameCount() const {
        return format.channelCount > 0 ? static_cast<int>(samples.size()) / format.channelCount : 0;
    }
};

// One input of the sound server (a microphone; never the monitor of an output).
struct AudioInput {
    QString name;        // the server's name for it, which the settings store
    QString description; // what the desktop calls it
};

// A capture graph on one microphone. A fresh instance is made for every recording and after
// every device change.
class AudioEngine {
public:
    using Tap = std::function<void(const AudioBuffer&)>;
    virtual ~AudioEngine() = default;

    // The format the tap receives; unusable when there is no input device.
    virtual AudioFormat outputFormat() const = 0;
    // The device's own format; unusable when there is no input device.
    virtual AudioFormat inputFormat() const = 0;
    // Installs the tap (replacing an earlier one); it is called on the audio thread with
    // buffers of about bufferFrames frames once the engine runs.
    virtual void installTap(int bufferFrames, Tap tap) = 0;
    // Removes the tap; when this returns the tap is no longer running and is never called again.
    virtual void removeTap() = 0;
    // Starts capture; false with the audio system's reason in `error`.
    virtual bool start(QString* error) = 0;
    // Stops capture; never fails; stopping a stopped engine does nothing.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Called on any thread when the input device or the audio server changes; empty clears it.
    virtual void setConfigurationChangeHandler(std::function<void()> handler) = 0;
    // The input this engine records from; empty when there is none. Never fails.
    virtual AudioInput input() const { return {}; }
};

// Makes audio engines.
class AudioEngineFactory {
public:
    virtual ~AudioEngineFactory() = default;
    // What the sound server offers to record from.
    struct Inputs {
        std::vector<AudioInput> inputs; // in the server's order
        QString defaultName;            // the default input's name; empty when it has none
    };

    // A new, stopped engine on the input named inputName, or on the default input when
    // inputName is empty or the server has no such input (its input() says which); never null
    // (an engine without a device reports unusable formats).
    virtual std::unique_ptr<AudioEngine> makeAudioEngine(const QString& inputName) = 0;
    // The server's inputs, never the monitors of its outputs; absent with the reason in `error`
    // when the server cannot be asked. Blocks for a short query.
    virtual std::optional<Inputs> inputs(QString* error) = 0;
};

} // namespace quorvane
