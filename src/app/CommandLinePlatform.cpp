// The services of the command line: no window system, no microphone, no sound server (the
// command line asks for permissions only where it has a main queue, which only `download`
// makes, and it asks for none). Kept apart from the
// desktop's bindings (LinuxPlatform.cpp) so the command-line library links none of them.
#include "app/LinuxPlatform.h"

#include "engine/InProcessWhisper.h"
#include "platform/AudioEngine.h"
#include "platform/Authorization.h"
#include "platform/KeyEvents.h"
#include "platform/LoginItems.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "platform/linux/SettingsUserDefaults.h"
#include "platform/linux/XdgPaths.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognizerFactory.h"
#include "platform/linux/posix/PosixProcessRunner.h"
#include "platform/linux/qt/QtDownloader.h"
#include "platform/linux/qt/SystemClock.h"
#include "whisper/InProcessWhisperFactory.h"

namespace quorvane {

Platform::Platform() = default;
Platform::~Platform() = default;
Platform::Platform(Platform&&) noexcept = default;

AppServices Platform::services(AudioEngineFactory* audioEnginesInstead) {
    AudioEngineFactory& engines = audioEnginesInstead ? *audioEnginesInstead : *audioEngines;
    return {*mainQueue,   *clock,   *userDefaults,  *paths,      *processRunner,
            *recognizers, engines,  *authorization, *keyEvents,  *workspace,
            *pasteboard,  *screens, *loginItems,    *downloader, whisper.get()};
}

Platform makeCommandLinePlatform() {
    Platform p;
    p.paths = std::make_unique<XdgPaths>();
    p.userDefaults = std::make_unique<SettingsUserDefaults>();
    p.clock = std::make_unique<SystemClock>();
    p.processRunner = std::make_unique<PosixProcessRunner>();
    p.recognizers =
        std::make_unique<PocketSphinxRecognizerFactory>(QString(), std::make_shared<SystemClock>());
    p.downloader = std::make_unique<QtDownloader>();
    // No main queue here: a command's model stays loaded until the command ends.
    p.whisper = makeInProcessWhisper(nullptr);
    return p;
}

} // namespace quorvane
