// The services of the command line: no window system, no microphone, no sound server (the
// command line asks for permissions only where it has a main queue, which only `download`
// makes, and it asks for none). Kept apart from the
// desktop's bindings (LinuxPlatform.cpp) so the command-line library links none of them.
#include "composition/LinuxPlatform.h"

#include "engine/LoadedWhisper.h"

#include "engine/InProcessWhisper.h"
#include "platform/AudioEngine.h"
#include "platform/Authorization.h"
#include "platform/KeyEvents.h"
#include "platform/LoginItems.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/ProgramFiles.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "platform/linux/SettingsUserDefaults.h"
#include "platform/linux/XdgPaths.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognizerFactory.h"
#include "platform/linux/posix/PosixProcessRunner.h"
#include "platform/linux/qt/LoadedDownloader.h"
#include "platform/linux/qt/SystemClock.h"

#include <dlfcn.h>

namespace quorvane {

std::string programLibrary(std::string_view name) {
    Dl_info self{};
    std::string folder = ".";
    if (::dladdr(reinterpret_cast<void*>(&programLibrary), &self) && self.dli_fname) {
        const std::string path = self.dli_fname;
        if (const size_t slash = path.rfind('/'); slash != std::string::npos)
            folder = path.substr(0, slash);
    }
    return folder + '/' + std::string(name);
}

AppServices appServices(Platform& p, AudioEngineFactory* audioEnginesInstead) {
    AudioEngineFactory& engines = audioEnginesInstead ? *audioEnginesInstead : *p.audioEngines;
    return {*p.mainQueue,   *p.clock,   *p.userDefaults,  *p.paths,      *p.processRunner,
            *p.recognizers, engines,    *p.authorization, *p.keyEvents,  *p.workspace,
            *p.pasteboard,  *p.screens, *p.loginItems,    *p.downloader, p.whisper.get()};
}

Platform makeCommandLinePlatform() {
    Platform p;
    p.paths = std::make_unique<XdgPaths>();
    p.userDefaults = std::make_unique<SettingsUserDefaults>();
    p.clock = std::make_unique<SystemClock>();
    p.processRunner = std::make_unique<PosixProcessRunner>();
    p.recognizers =
        std::make_unique<PocketSphinxRecognizerFactory>(QString(), std::make_shared<SystemClock>());
    p.downloader = std::make_unique<LoadedDownloader>(programLibrary(ProgramFiles::networkLibrary),
                                                      std::string(ProgramFiles::networkEntry));
    // No main queue here: a command's model stays loaded until the command ends.
    p.whisper = makeLoadedWhisper(programLibrary(ProgramFiles::whisperLibrary), nullptr);
    return p;
}

} // namespace quorvane
