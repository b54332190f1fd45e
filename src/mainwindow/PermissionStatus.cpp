/*
 * Turns platform sources into one reading per permission row, and each reading into that row's
 * colors, label and button. readPermission produces a PermissionReading, which permissionRowStyle
 * then styles. permissionName, settingsCommands and the request plans and messages supply what a
 * row says and runs when its button is pressed. The microphone and speech rows share one
 * status-to-plan table and differ only in the name their messages use. No state is kept: each call
 * reads its sources afresh.
 */
#include "mainwindow/PermissionStatus.h"

#include "input/HotkeyManager.h"
#include "platform/KeyEvents.h"
#include "ui/Colors.h"

namespace quorvane {

PermissionReading readPermission(PermissionKind kind, const PermissionSources& sources) {
    switch (kind) {
    case PermissionKind::microphone: {
        // Granted needs an authorized status and, where a microphone was chosen, that it is still
        // present; an empty chosenMicrophoneMissing counts as present. Example: authorized with
        // the chosen device gone gives granted false and notDetermined false, so the row shows
        // Missing with an Open button.
        const AuthorizationStatus status = sources.authorization.microphoneStatus();
        // The row reads the input dictation is set to record from.
        const bool chosenMissing =
            sources.chosenMicrophoneMissing && sources.chosenMicrophoneMissing();
        // notDetermined follows the status alone, so a never-asked status still offers Grant even
        // when the chosen device is missing.
        return {kind, status == AuthorizationStatus::authorized && !chosenMissing,
                status == AuthorizationStatus::notDetermined};
    }
    case PermissionKind::speech: {
        const AuthorizationStatus status = sources.authorization.speechRecognitionStatus();
        return {kind, status == AuthorizationStatus::authorized,
                status == AuthorizationStatus::notDetermined};
    }
    // This kind has no never-asked state, so its notDetermined is always false and its button is
    // always Open.
    case PermissionKind::accessibility:
        // What pasting needs: where no program may filter keys (Wayland), posting them.
        return {kind, sources.keyEvents.mayPostKeys(), false};
    case PermissionKind::hotkeys:
        // An active key filter is enough, and a null manager skips this test. Otherwise the row
        // reads active only where the session cannot both filter and post keys and a desktop
        // shortcut is reported bound; an empty desktopShortcutBound reads as unbound.
        if (sources.hotkeys && sources.hotkeys->filterActive())
            return {kind, true, false};
        // Without key grabs, a shortcut of the desktop that runs `quorvane toggle` serves.
        return {kind,
                !sources.keyEvents.mayFilterAndPostKeys() && sources.desktopShortcutBound &&
                    sources.desktopShortcutBound(),
                false};
    }
    // Reached only for a value outside the four enumerators; it reads as not granted.
    return {kind, false, false};
}

// Granted rows get a green dot with a wider glow (7 against 4) and a disabled Done button. Other
// rows get a red dot and an enabled accent button whose title depends on the kind. Only the
// hotkeys row says Active/Inactive instead of Granted/Missing.
PermissionRowStyle permissionRowStyle(const PermissionReading& r) {
    namespace c = ui::colors;
    const bool hotkeys = r.kind == PermissionKind::hotkeys;
    PermissionRowStyle s;
    if (r.granted) {
        s.dotColor = c::systemGreen();
        s.glowColor = c::systemGreen(0.7);
        s.glowRadius = 7;
        s.statusText = hotkeys ? QStringLiteral("Active") : QStringLiteral("Granted");
        s.statusColor = c::systemGreen();
        s.buttonTitle = QStringLiteral("Done");
        s.buttonEnabled = false;
        s.buttonTint = c::systemGreen(0.78);
        s.buttonBackground = c::systemGreen(0.1);
        s.buttonBorder = c::systemGreen(0.2);
        return s;
    }
    s.dotColor = c::systemRed();
    s.glowColor = c::systemRed(0.7);
    s.glowRadius = 4;
    s.statusText = hotkeys ? QStringLiteral("Inactive") : QStringLiteral("Missing");
    s.statusColor = c::systemRed();
    switch (r.kind) {
    case PermissionKind::microphone:
    case PermissionKind::speech:
        // Grant while the system has never asked, since the request can still prompt; Open once an
        // answer exists, since only the settings can change it.
        s.buttonTitle = r.notDetermined ? QStringLiteral("Grant") : QStringLiteral("Open");
        break;
    case PermissionKind::accessibility:
        s.buttonTitle = QStringLiteral("Open");
        break;
    case PermissionKind::hotkeys:
        s.buttonTitle = QStringLiteral("Fix");
        break;
    }
    s.buttonEnabled = true;
    s.buttonTint = c::accentLight();
    s.buttonBackground = c::accent(0.18);
    s.buttonBorder = c::accent(0.3);
    return s;
}

QString permissionName(PermissionKind kind) {
    switch (kind) {
    case PermissionKind::microphone:
        return QStringLiteral("Microphone");
    case PermissionKind::speech:
        return QStringLiteral("Speech");
    case PermissionKind::accessibility:
        return QStringLiteral("Accessibility");
    case PermissionKind::hotkeys:
        return QStringLiteral("Hotkeys");
    }
    return {};
}

// Each entry is a program name followed by its arguments, listed in the order they are tried;
// hotkeys fall through to the empty list.
QList<QStringList> settingsCommands(PermissionKind kind) {
    switch (kind) {
    case PermissionKind::microphone:
        return {{"gnome-control-center", "sound"},
                {"systemsettings", "kcm_pulseaudio"},
                {"pavucontrol", "--tab=4"}};
    case PermissionKind::speech:
        return {{"gnome-control-center", "region"}, {"systemsettings", "kcm_regionandlang"}};
    case PermissionKind::accessibility:
        return {{"gnome-control-center", "keyboard"}, {"systemsettings", "kcm_keys"}};
    case PermissionKind::hotkeys:
        break;
    }
    return {};
}

namespace {

// The request table the microphone and speech rows share; `name` is how messages call it.
PermissionRequestPlan requestPlan(AuthorizationStatus status, const QString& name) {
    using Action = PermissionRequestPlan::Action;
    // notDetermined asks, restricted and denied open settings, authorized only refreshes with a
    // green message, and unknown breaks out to the fallback below. Example: denied with name
    // Microphone gives openSettings and a message beginning "Opened Microphone settings."
    switch (status) {
    case AuthorizationStatus::notDetermined:
        return {Action::ask, name + QStringLiteral(" permission updated."),
                ui::colors::systemYellow()};
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied:
        return {Action::openSettings,
                QStringLiteral("Opened ") + name +
                    QStringLiteral(" settings. Enable Quorvane, then return here."),
                ui::colors::systemYellow()};
    case AuthorizationStatus::authorized:
        return {Action::refreshOnly, name + QStringLiteral(" access is already granted."),
                ui::colors::systemGreen()};
    case AuthorizationStatus::unknown:
        break;
    }
    // No input device or no recognizer: nothing to grant, the settings may help.
    return {Action::openSettings, QStringLiteral("Opened ") + name + QStringLiteral(" settings."),
            ui::colors::systemYellow()};
}

} // namespace

// Uses the shared table with Microphone as the name in its messages.
PermissionRequestPlan microphoneRequestPlan(AuthorizationStatus status) {
    return requestPlan(status, QStringLiteral("Microphone"));
}

// programGrabs breaks to the X11 message after the switch, as does any value outside the
// enumerators.
QString keyAccessRequestMessage(HotkeyRoute route) {
    switch (route) {
    case HotkeyRoute::programGrabs:
        break;
    case HotkeyRoute::desktopService:
        return QStringLiteral("Start Quorvane from its installed launcher entry: KWin lets it "
                              "press keys from there.");
    case HotkeyRoute::gnomeShortcuts:
        return QStringLiteral("Allow remote interaction when GNOME asks, then return here.");
    case HotkeyRoute::compositorBindings:
        return QStringLiteral("Install wtype so Quorvane can press keys; your compositor's "
                              "binding runs quorvane toggle.");
    }
    return QStringLiteral("Nothing to enable on X11: the row turns green when the X server offers "
                          "the XTest extension.");
}

QString hotkeysStillInactiveMessage(HotkeyRoute route) {
    // Every message starts with this prefix; programGrabs, like any unlisted value, ends with the
    // note about another program holding the keys.
    const QString tried = QStringLiteral("Tried to restart hotkeys. If still inactive, ");
    switch (route) {
    case HotkeyRoute::programGrabs:
        break;
    case HotkeyRoute::desktopService:
        return tried + QStringLiteral("check them in System Settings > Shortcuts > Quorvane.");
    case HotkeyRoute::gnomeShortcuts:
        return tried + QStringLiteral("run quorvane setup-shortcuts.");
    case HotkeyRoute::compositorBindings:
        return tried + QStringLiteral("bind quorvane toggle in your compositor (quorvane "
                                      "setup-shortcuts prints the lines).");
    }
    return tried + QStringLiteral("another program holds the keys: free them there.");
}

// Messages say Speech Recognition, which differs from the row's name, Speech.
PermissionRequestPlan speechRequestPlan(AuthorizationStatus status) {
    return requestPlan(status, QStringLiteral("Speech Recognition"));
}

} // namespace quorvane
