#pragma once

#include <QLatin1String>
#include <QString>

namespace quorvane::words {

// Names of things that differ from one desktop system to another, written once here and used
// by every text, tooltip and log line that shows them.
inline constexpr QLatin1String superKey{"Super"};
inline constexpr QLatin1String toggleHotkey{"Super+Space"};
inline constexpr QLatin1String alternateToggleHotkey{"Ctrl+Shift+Space"};
inline constexpr QLatin1String screenshotHotkey{"Super+I"};
// What the pill says when the session lets no program press keys for another: the transcript
// waits on the clipboard for the user's own paste.
inline constexpr QLatin1String copiedToPaste{"Copied. Press Ctrl+V to paste."};
// The recognizer that comes with the program, in model names and messages.
inline constexpr QLatin1String builtInSpeech{"Built-in Speech"};
// The same recognizer in short model names ("Built-in EN-US").
inline constexpr QLatin1String builtInShort{"Built-in"};

} // namespace quorvane::words

namespace quorvane {

// The hotkeys as the windows name them: the program's own where it grabs keys; where the
// desktop binds them instead, the keys really bound there (no second dictation key then).
struct HotkeyNames {
    QString toggle = words::toggleHotkey;
    QString alternateToggle = words::alternateToggleHotkey; // empty when there is none
    QString screenshot = words::screenshotHotkey;
};

} // namespace quorvane
