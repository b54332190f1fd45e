#include "composition/LinuxPlatform.h"
#include "engine/InProcessWhisper.h"
#include "engine/LoadedWhisper.h"
#include "platform/ProgramFiles.h"

#include "platform/Clock.h"
#include "platform/Downloader.h"
#include "platform/Paths.h"
#include "platform/SpeechRecognizer.h"
#include "platform/UserDefaults.h"
#include "platform/linux/SessionKind.h"
#include "platform/linux/XdgAutostartLoginItems.h"
#include "platform/linux/kde/KWinFakeInput.h"
#include "platform/linux/kde/KWinWindowList.h"
#include "platform/linux/kde/KdeKeyEvents.h"
#include "platform/linux/portal/PortalKeyEvents.h"
#include "platform/linux/pulseaudio/PulseAudioEngineFactory.h"
#include "platform/linux/pulseaudio/PulseAuthorization.h"
#include "platform/linux/qt/QtMainQueue.h"
#include "platform/linux/qt/QtPasteboard.h"
#include "platform/linux/qt/QtScreens.h"
#include "platform/linux/wayland/WaylandWorkspace.h"
#include "platform/linux/wayland/WlClipboardPasteboard.h"
#include "platform/linux/wayland/WlrForeignToplevels.h"
#include "platform/linux/wayland/WtypeKeyEvents.h"
#include "platform/linux/x11/X11KeyEvents.h"
#include "platform/linux/x11/X11Pasteboard.h"
#include "platform/linux/x11/X11Workspace.h"

#include <QDBusConnection>
#include <QStandardPaths>

namespace quorvane {

namespace {

// GNOME on Wayland injects keys only through the desktop portal's RemoteDesktop session (the
// user agrees once); null when no portal is on the session bus. X11 keys would reach only
// Xwayland's windows, so its custom keybindings run our commands either way.
std::unique_ptr<KeyEvents> makeGnomeKeyEvents(SessionKind kind) {
    if (kind != SessionKind::gnome)
        return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!RemoteDesktopPortal::isOffered(bus))
        return nullptr;
    return std::make_unique<PortalKeyEvents>(
        bus, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/Quorvane/remote-desktop-token"));
}

// Keys, the front window and the clipboard where Qt's windows are Wayland windows.
void makeWaylandDesktop(Platform& p, SessionKind kind, const SessionEnvironment& session) {
    // Plasma: the hotkeys through KGlobalAccel and the keys through KWin's fake-input;
    // GNOME: the keys through the portal; elsewhere the compositor's bindings run our commands
    // and wtype posts the keys.
    if (auto portalKeys = makeGnomeKeyEvents(kind))
        p.keyEvents = std::move(portalKeys);
    else if (kind == SessionKind::kde)
        p.keyEvents =
            std::make_unique<KdeKeyEvents>(QDBusConnection::sessionBus(), KWinFakeInput::connect());
    else
        p.keyEvents = std::make_unique<WtypeKeyEvents>(
            *p.processRunner, QStandardPaths::findExecutable(QStringLiteral("wtype")),
            session.offers("zwp_virtual_keyboard_manager_v1"));
    // The target window where the compositor lists the windows to us.
    std::unique_ptr<WaylandWindowList> windows;
    if (kind == SessionKind::kde)
        windows = KWinWindowList::connect();
    else if (session.offers("zwlr_foreign_toplevel_manager_v1"))
        windows = WlrForeignToplevels::connect();
    p.workspace = std::make_unique<WaylandWorkspace>(std::move(windows));
    // Qt's own clipboard on Wayland needs the keyboard focus our panels never take.
    auto clipboard = std::make_unique<WlClipboardPasteboard>();
    if (clipboard->isAvailable() && session.offers("zwlr_data_control_manager_v1"))
        p.pasteboard = std::move(clipboard);
    else
        p.pasteboard = std::make_unique<QtPasteboard>();
}

} // namespace

Platform makeLinuxPlatform(bool withMainQueue, const SessionEnvironment* session) {
    Platform p = makeCommandLinePlatform();
    p.audioEngines = std::make_unique<PulseAudioEngineFactory>();
    p.authorization = std::make_unique<PulseAuthorization>();
    if (withMainQueue) {
        p.mainQueue = std::make_unique<QtMainQueue>();
        const SessionKind kind = session ? detectSessionKind(*session) : SessionKind::x11;
        if (session && qtPlatformFor(kind, *session) == QLatin1String("wayland")) {
            makeWaylandDesktop(p, kind, *session);
        } else {
            p.keyEvents = makeGnomeKeyEvents(kind);
            if (!p.keyEvents)
                p.keyEvents = std::make_unique<X11KeyEvents>();
            p.workspace = std::make_unique<X11Workspace>();
            p.pasteboard = std::make_unique<X11Pasteboard>();
        }
        p.screens = std::make_unique<QtScreens>();
        p.loginItems = std::make_unique<XdgAutostartLoginItems>(p.paths->executablePath());
    }
    // Made again with the main queue, which times the loaded model's idle release.
    p.whisper = makeLoadedWhisper(programLibrary(ProgramFiles::whisperLibrary), p.mainQueue.get());
    return p;
}

} // namespace quorvane
