#pragma once

#include "engine/InProcessWhisper.h"

#include <memory>

namespace quorvane {

class MainQueue;

// The whisper.cpp runtime built into this program, or null when the program was built
// without it (whisper models then run through an outside whisper-cli). With a main
// queue, a model idle for idleReleaseSeconds is released on it; without one, the model
// stays loaded until releaseModel() or the end.
std::shared_ptr<InProcessWhisper> makeInProcessWhisper(MainQueue* mainQueue,
                                                       double idleReleaseSeconds = 30.0);

} // namespace quorvane
