#pragma once

#include <memory>

namespace quorvane {

class AudioEngineFactory;
class Authorization;
class Clock;
class MainQueue;
class Paths;
class ProcessRunner;
class SpeechRecognizerFactory;
class UserDefaults;

// The operating-system services of this machine. Only the composition root
// builds one; everything else receives the interfaces it needs.
struct Platform {
    std::unique_ptr<Paths> paths;
    std::unique_ptr<UserDefaults> userDefaults;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<ProcessRunner> processRunner;
    std::unique_ptr<SpeechRecognizerFactory> recognizers;
    std::unique_ptr<AudioEngineFactory> audioEngines;
    std::unique_ptr<Authorization> authorization;
    std::unique_ptr<MainQueue> mainQueue; // only with a Qt application object

    Platform();
    ~Platform();
    Platform(Platform&&) noexcept;
};

// The Linux bindings. withMainQueue needs a QCoreApplication on this thread.
Platform makeLinuxPlatform(bool withMainQueue);

} // namespace quorvane
