/*
 * Makes engines bound to one server and lists that server's inputs. Each inputs() call opens its
 * own short-lived connection with a 2 s limit, keeps the sources that are not monitors, and names
 * a default only when the server's default source is among those kept.
 */
#include "platform/linux/pulseaudio/PulseAudioEngineFactory.h"

#include "platform/linux/pulseaudio/PulseAudioEngine.h"
#include "platform/linux/pulseaudio/PulseConnection.h"

namespace quorvane {

std::unique_ptr<AudioEngine> PulseAudioEngineFactory::makeAudioEngine(const QString& inputName) {
    return std::make_unique<PulseAudioEngine>(server_, inputName);
}

std::optional<AudioEngineFactory::Inputs> PulseAudioEngineFactory::inputs(QString* error) {
    // Separate from any engine's connection; it closes when this call returns.
    PulseConnection connection(server_, "Quorvane microphones", 2000);
    if (!connection.isConnected()) {
        if (error)
            *error = connection.errorText();
        return std::nullopt;
    }
    Inputs found;
    for (const PulseSource& source : connection.sources())
        if (!source.isMonitor)
            found.inputs.push_back({source.name, source.description});
    const QString defaultName = connection.defaultSourceName();
    // When the default is a monitor or is not found, defaultName is left unset.
    for (const AudioInput& input : found.inputs)
        if (input.name == defaultName)
            found.defaultName = defaultName; // a monitor as the default is no input
    return found;
}

} // namespace quorvane
