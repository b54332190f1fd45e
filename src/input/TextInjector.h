#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <optional>

namespace quorvane {

class KeyEvents;
class MainQueue;
class Pasteboard;

// Pastes text into an application the way a user would: bring it forward, put the text on
// the clipboard, press Command+V (Ctrl+V on Linux), and put the previous plain text back.
class TextInjector {
public:
    // The services one pass uses. They must outlive the pass (1.1 seconds); the application
    // keeps them for the life of the process.
    struct Services {
        MainQueue& mainQueue;
        Pasteboard& pasteboard;
        Workspace& workspace;
        KeyEvents& keyEvents;
    };

    // Seconds from the call to the text on the pasteboard, from then to the keystroke, and
    // from the keystroke to the restored clipboard.
    static constexpr double pasteboardDelay = 0.25;
    static constexpr double keystrokeDelay = 0.05;
    static constexpr double restoreDelay = 0.8;

    // Activates targetApp at once (when given) and schedules the paste and the restore on the
    // main queue. Reports nothing: a refused activation or keystroke leaves the text on the
    // pasteboard until the restore.
    static void inject(const QString& text, const std::optional<RunningApplication>& targetApp,
                       const Services& services);
};

} // namespace quorvane
