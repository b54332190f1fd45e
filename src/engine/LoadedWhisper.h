#pragma once

#include "engine/InProcessWhisper.h"

#include <memory>
#include <string>

namespace quorvane {

class MainQueue;

// The whisper runtime of the program's whisper library (library, a full path), loaded the
// first time a whisper model runs, so that a run that never uses whisper maps none of
// whisper.cpp. Null when the file is not there: the program was built without whisper.cpp,
// and whisper models then run through an outside whisper-cli. mainQueue as for
// makeInProcessWhisper.
std::shared_ptr<InProcessWhisper> makeLoadedWhisper(const std::string& library,
                                                    MainQueue* mainQueue);

} // namespace quorvane
