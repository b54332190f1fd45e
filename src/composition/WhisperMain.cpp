// The whisper library's entry point (quorvane-whisper.so): whisper.cpp and the runtime on it,
// loaded by LoadedWhisper when a whisper model first runs.
#include "whisper/InProcessWhisperFactory.h"

extern "C" __attribute__((visibility("default"))) void
quorvane_whisper_runtime(quorvane::MainQueue* mainQueue,
                         std::shared_ptr<quorvane::InProcessWhisper>* runtime) {
    *runtime = quorvane::makeInProcessWhisper(mainQueue);
}
