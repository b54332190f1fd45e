#pragma once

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

// Every operating-system service the application uses, handed to AppDelegate by
// the composition root (the Linux bindings) or by tests (the doubles).
struct AppServices {
    MainQueue& mainQueue;
    Clock& clock;
    UserDefaults& userDefaults;
    Paths& paths;
    ProcessRunner& processRunner;
    SpeechRecognizerFactory& recognizers;
    AudioEngineFactory& audioEngines;
    Authorization& authorization;
    KeyEvents& keyEvents;
    Workspace& workspace;
    Pasteboard& pasteboard;
    Screens& screens;
    LoginItems& loginItems;
    Downloader& downloader;
    // whisper.cpp in this process; null when the program has none (whisper models then run
    // through whisper-cli).
    InProcessWhisper* whisper = nullptr;
};

} // namespace quorvane
