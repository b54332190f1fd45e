#pragma once

#include "app/AppServices.h"
#include "platform/Platform.h"

#include <memory>
#include <string>
#include <string_view>

namespace quorvane {

class AudioEngineFactory;

// The services as the application takes them; needs the desktop services.
// audioEnginesInstead, when given, replaces the microphone binding.
AppServices appServices(Platform& platform, AudioEngineFactory* audioEnginesInstead = nullptr);

struct SessionEnvironment;

// The full path of one of the program's libraries (platform/ProgramFiles.h), which lie
// beside the library this code runs in.
std::string programLibrary(std::string_view name);

// The services the command line uses (CommandLinePlatform.cpp): files, settings, the clock,
// programs, the built-in recognizer and downloads; no main queue, no microphone or its
// permissions, and no desktop service.
Platform makeCommandLinePlatform();
// The Linux bindings: those of the command line, the microphone and its permissions and,
// withMainQueue, the desktop's. withMainQueue needs a QCoreApplication on this thread. The desktop
// services are those of the session (X11 when none is given).
Platform makeLinuxPlatform(bool withMainQueue, const SessionEnvironment* session = nullptr);

} // namespace quorvane
