#pragma once

#include "platform/Keys.h"
#include "platform/Workspace.h"

#include <QtGlobal>
#include <optional>

namespace quorvane {

// The keystroke that pastes the clipboard into an application. Terminal emulators take Ctrl+V
// as a key of their own (the terminal's "next character literally"), so they paste with
// Ctrl+Shift+V; xterm and urxvt have no clipboard paste key and paste the primary selection
// with Shift+Insert.
struct PasteKeystroke {
    int key = KEY_RESERVED;
    Modifiers modifiers;
    bool usesPrimarySelection = false; // the text must be in the primary selection too

    bool operator==(const PasteKeystroke&) const = default;
    // True for a terminal's keystroke (anything but Ctrl+V): a terminal takes text only.
    bool isTerminals() const;

    // The keystroke for the application, matched case-insensitively on its class name or
    // instance name (X11 WM_CLASS, Wayland app id); Ctrl+V for anything not known as a terminal
    // and when there is no application.
    static PasteKeystroke forApplication(const std::optional<RunningApplication>& application);
};

} // namespace quorvane
