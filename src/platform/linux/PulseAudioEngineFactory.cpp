/*
 * Each call makes a new PulseAudio engine for the configured server.
 */
#include "platform/linux/PulseAudioEngineFactory.h"

#include "platform/linux/PulseAudioEngine.h"

namespace quorvane {

std::unique_ptr<AudioEngine> PulseAudioEngineFactory::makeAudioEngine() {
    return std::make_unique<PulseAudioEngine>(server_);
}

} // namespace quorvane
