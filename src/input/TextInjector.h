#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <optional>

namespace quorvane {

class KeyEvents;
class MainQueue;
class Pasteboard;

// Pastes text into an application the way a user would: bring it forward, put the text on
// the clipboard (marked for clipboard managers as a secret to leave out of their history),
// press the application's paste keystroke (Ctrl+V; Ctrl+Shift+V or Shift+Insert
// in terminals, see PasteKeystroke), and put the previous plain text back.
class TextInjector {
public:
    // What the user gets.
    enum class Delivery {
        pasting,    // the keystroke follows; the clipboard is restored after it
        copiedOnly, // no keys can be posted here: the text stays on the clipboard for the user
    };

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
    // main queue. A refused activation or keystroke leaves the text on the pasteboard until the
    // restore. Where keys cannot be posted at all, the text goes on the clipboard at once, no
    // keystroke and no restore follow, the key events are asked to get posting ready for a
    // later pass, and the result says copiedOnly.
    static Delivery inject(const QString& text, const std::optional<RunningApplication>& targetApp,
                           const Services& services);
};

} // namespace quorvane
