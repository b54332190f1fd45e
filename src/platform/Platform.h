#pragma once

#include <memory>

namespace quorvane {

class AudioEngineFactory;
class Authorization;
class Clock;
class Downloader;
class InProcessWhisper;
class KeyEvents;
class LoginItems;
class MainQueue;
class Pasteboard;
class Paths;
class ProcessRunner;
class Screens;
class SpeechRecognizerFactory;
class UserDefaults;
class Workspace;

// The operating-system services of this machine, owned. Only the composition root fills
// one (composition/LinuxPlatform.h); the command line and the app receive it or the
// interfaces they need.
struct Platform {
    std::unique_ptr<Paths> paths;
    std::unique_ptr<UserDefaults> userDefaults;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<ProcessRunner> processRunner;
    std::unique_ptr<SpeechRecognizerFactory> recognizers;
    std::unique_ptr<AudioEngineFactory> audioEngines;
    std::unique_ptr<Authorization> authorization;
    std::unique_ptr<Downloader> downloader; // works once a Qt application object runs
    std::unique_ptr<MainQueue> mainQueue;   // only with a Qt application object
    // Desktop services, only with a Qt application object (withMainQueue). Where X11 is not
    // available they report that keys may not be filtered or posted.
    std::unique_ptr<KeyEvents> keyEvents;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<Pasteboard> pasteboard;
    std::unique_ptr<Screens> screens;
    std::unique_ptr<LoginItems> loginItems;
    // whisper.cpp in this process, or null when built without it. Last: it times its
    // idle release on mainQueue, so it goes first.
    std::shared_ptr<InProcessWhisper> whisper;

    Platform();
    ~Platform();
    Platform(Platform&&) noexcept;
};

} // namespace quorvane
