/*
 * Builds the desktop Platform. makeLinuxPlatform fills the service pointers with Linux
 * implementations, and services() hands them out as references in one AppServices bundle. The
 * services that need a Qt application (main queue, key events, workspace, pasteboard, screens,
 * login items) are created only when withMainQueue is true; otherwise they stay null.
 */
#include "app/LinuxPlatform.h"

#include "platform/linux/PocketSphinxRecognizerFactory.h"
#include "platform/linux/PosixProcessRunner.h"
#include "platform/linux/PulseAudioEngineFactory.h"
#include "platform/linux/PulseAuthorization.h"
#include "platform/linux/QtDownloader.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/SettingsUserDefaults.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/X11KeyEvents.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XdgAutostartLoginItems.h"
#include "platform/linux/XdgPaths.h"
#include "platform/linux/kde/KWinFakeInput.h"
#include "platform/linux/kde/KdeKeyEvents.h"
#include "platform/linux/kde/WlClipboardPasteboard.h"

#include <QDBusConnection>

namespace quorvane {

// Defined here, where the pointed-to types are complete, so the unique_ptr members can be
// destroyed and moved.
Platform::Platform() = default;
Platform::~Platform() = default;
Platform::Platform(Platform&&) noexcept = default;

// Every pointer is dereferenced, so this may be called only on a Platform built with withMainQueue
// true. A non-null audioEnginesInstead replaces the audio engines, as GuiApplication does when
// tracing.
AppServices Platform::services(AudioEngineFactory* audioEnginesInstead) {
    AudioEngineFactory& engines = audioEnginesInstead ? *audioEnginesInstead : *audioEngines;
    return {*mainQueue,   *clock,   *userDefaults,  *paths,     *processRunner,
            *recognizers, engines,  *authorization, *keyEvents, *workspace,
            *pasteboard,  *screens, *loginItems,    *downloader};
}

Platform makeLinuxPlatform(bool withMainQueue) {
    Platform p;
    p.paths = std::make_unique<XdgPaths>();
    p.userDefaults = std::make_unique<SettingsUserDefaults>();
    p.clock = std::make_unique<SystemClock>();
    p.processRunner = std::make_unique<PosixProcessRunner>();
    // The recognizer factory gets an empty string and its own shared clock, separate from p.clock.
    p.recognizers =
        std::make_unique<PocketSphinxRecognizerFactory>(QString(), std::make_shared<SystemClock>());
    p.audioEngines = std::make_unique<PulseAudioEngineFactory>();
    p.authorization = std::make_unique<PulseAuthorization>();
    p.downloader = std::make_unique<QtDownloader>();
    if (withMainQueue) {
        p.mainQueue = std::make_unique<QtMainQueue>();
        // On a KDE Wayland session, key events go through KWin's fake input over the session bus;
        // elsewhere the X11 implementation is used.
        if (isKdeWaylandSession())
            p.keyEvents = std::make_unique<KdeKeyEvents>(QDBusConnection::sessionBus(),
                                                         KWinFakeInput::connect());
        else
            p.keyEvents = std::make_unique<X11KeyEvents>();
        p.workspace = std::make_unique<X11Workspace>();
        // Qt's Wayland clipboard takes writes only from the window with the keyboard focus,
        // which the pill never has.
        if (isKdeWaylandSession() && WlClipboardPasteboard::isAvailable())
            p.pasteboard = std::make_unique<WlClipboardPasteboard>();
        else
            p.pasteboard = std::make_unique<QtPasteboard>();
        p.screens = std::make_unique<QtScreens>();
        // Created after paths, because the autostart entry is built from the executable path.
        p.loginItems = std::make_unique<XdgAutostartLoginItems>(p.paths->executablePath());
    }
    return p;
}

} // namespace quorvane
