#include "whisper/InProcessWhisperFactory.h"

namespace quorvane {

// Built without whisper.cpp.
std::shared_ptr<InProcessWhisper> makeInProcessWhisper(MainQueue*, double) {
    return nullptr;
}

} // namespace quorvane
