#pragma once

#include "platform/Authorization.h"
#include "platform/KeyEvents.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace quorvane {

class HotkeyManager;
class KeyEvents;

// What the program needs from the desktop, in the order the rows show them.
enum class PermissionKind { microphone, speech, accessibility, hotkeys };
inline constexpr std::array<PermissionKind, 4> allPermissionKinds = {
    PermissionKind::microphone, PermissionKind::speech, PermissionKind::accessibility,
    PermissionKind::hotkeys};

// One reading of one permission.
struct PermissionReading {
    PermissionKind kind = PermissionKind::microphone;
    bool granted = false;
    // Never asked yet (microphone and speech only): the request asks instead of opening settings.
    bool notDetermined = false;

    bool operator==(const PermissionReading&) const = default;
};

// Where the readings come from; the hotkey manager may be absent (hotkeys then read inactive).
struct PermissionSources {
    const Authorization& authorization;
    const KeyEvents& keyEvents;
    const HotkeyManager* hotkeys = nullptr;
    // Where the program cannot grab keys: whether a desktop shortcut runs its toggle; empty
    // where the desktop cannot say (hotkeys then read inactive).
    std::function<bool()> desktopShortcutBound;
    // Where the user chose a microphone: whether the sound server lacks it now; empty where
    // none was chosen (any input counts).
    std::function<bool()> chosenMicrophoneMissing;
};

// Reads one permission now; the sound server query behind the microphone may block briefly.
PermissionReading readPermission(PermissionKind kind, const PermissionSources& sources);

// How a row shows a reading: the dot, the status label and the action button.
struct PermissionRowStyle {
    QColor dotColor;
    QColor glowColor;
    double glowRadius = 0;
    QString statusText;
    QColor statusColor;
    QString buttonTitle;
    bool buttonEnabled = false;
    QColor buttonTint;
    QColor buttonBackground;
    QColor buttonBorder;
};
PermissionRowStyle permissionRowStyle(const PermissionReading& reading);

// The row's name ("Microphone", "Speech", "Accessibility", "Hotkeys").
QString permissionName(PermissionKind kind);

// The desktop settings programs that show this permission's matter, tried in order; empty for
// the hotkeys (their fix restarts the key grabs).
QList<QStringList> settingsCommands(PermissionKind kind);

// What pressing a microphone or speech row's button does for a given status, and what it says.
struct PermissionRequestPlan {
    enum class Action { ask, openSettings, refreshOnly };
    Action action = Action::refreshOnly;
    QString message;
    QColor color;
};
PermissionRequestPlan microphoneRequestPlan(AuthorizationStatus status);
PermissionRequestPlan speechRequestPlan(AuthorizationStatus status);
// What the Accessibility row's request says the session needs before the program may post
// keys: nothing on X11, wtype where the compositor binds the keys, the portal's consent on
// GNOME, a start from the installed launcher entry on Plasma.
QString keyAccessRequestMessage(HotkeyRoute route);
// What Fix on the Hotkeys row says when the hotkeys stay inactive after a restart.
QString hotkeysStillInactiveMessage(HotkeyRoute route);

} // namespace quorvane
