#pragma once

#include "platform/AudioEngine.h"

#include <QString>

namespace quorvane {

// Makes PulseAudio engines on one server.
class PulseAudioEngineFactory final : public AudioEngineFactory {
public:
    // `server` is a PulseAudio server address ("unix:/path"); empty follows PULSE_SERVER
    // and the user's own set-up.
    explicit PulseAudioEngineFactory(QString server = {})
        : server_(std::move(server)) {}
    std::unique_ptr<AudioEngine> makeAudioEngine(const QString& inputName) override;
    std::optional<Inputs> inputs(QString* error) override;

private:
    QString server_;
};

} // namespace quorvane
