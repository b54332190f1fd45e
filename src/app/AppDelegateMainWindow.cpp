// The main window's construction and its callbacks.
#include "app/AppDelegate.h"

#include "input/DesktopShortcuts.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/PermissionRequests.h"
#include "models/ModelPreferences.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "platform/KeyEvents.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <utility>

namespace quorvane {

void AppDelegate::setupDesktopShortcuts() {
    // Where the program cannot grab keys, GNOME's own shortcuts run its commands.
    if (!s_.keyEvents.mayFilterAndPostKeys() &&
        DesktopShortcuts::isGnomeDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
        desktopShortcuts_ = std::make_unique<DesktopShortcuts>(
            s_.processRunner, QStandardPaths::findExecutable(QStringLiteral("gsettings")),
            QCoreApplication::applicationFilePath());
    hotkeyNames_ = boundHotkeyNames();
}

HotkeyNames AppDelegate::boundHotkeyNames() {
    const HotkeyRoute route = s_.keyEvents.hotkeyRoute();
    if (route == HotkeyRoute::programGrabs || route == HotkeyRoute::desktopService)
        return {}; // the keys the program grabs or registers itself
    // The desktop runs our commands from shortcuts of its own: the keys bound there on GNOME,
    // else the ones `quorvane setup-shortcuts` gives the compositor.
    const DesktopShortcuts::Shortcut* toggle =
        DesktopShortcuts::shortcutFor(QStringLiteral("toggle"));
    const DesktopShortcuts::Shortcut* screenshot =
        DesktopShortcuts::shortcutFor(QStringLiteral("paste-screenshot"));
    HotkeyNames names{toggle->keys, QString(), screenshot->keys};
    if (!desktopShortcuts_)
        return names;
    const std::optional<std::vector<DesktopShortcuts::Binding>> bindings =
        desktopShortcuts_->bindingsOnGnome();
    if (!bindings)
        return names;
    bool toggleRead = false, screenshotRead = false;
    for (const DesktopShortcuts::Binding& binding : *bindings) {
        const QString keys = DesktopShortcuts::acceleratorText(binding.accelerator);
        if (keys.isEmpty())
            continue;
        if (binding.subcommand == toggle->subcommand && !std::exchange(toggleRead, true))
            names.toggle = keys;
        else if (binding.subcommand == screenshot->subcommand &&
                 !std::exchange(screenshotRead, true))
            names.screenshot = keys;
    }
    return names;
}

void AppDelegate::setupMainWindow() {
    mainWindow_ = std::make_unique<MainWindowController>(
        MainWindowController::Services{s_.mainQueue, s_.workspace, s_.authorization, s_.keyEvents,
                                       s_.screens, storage_},
        animator_, ModelPreferences::selectedModel(s_.userDefaults), hotkeyNames_);
    mainWindow_->desktopShortcuts = desktopShortcuts_.get();
    mainWindow_->shortcutDesktop = shortcutDesktopFrom(QProcessEnvironment::systemEnvironment());
    if (desktopShortcuts_) {
        // gsettings runs off the main thread: a hotkey's `quorvane toggle` never waits for it.
        mainWindow_->runInBackground = [this](std::function<void()> work) {
            shortcutReads_.start([work = std::move(work)](const ProcessCancellation&) { work(); });
        };
    }
    const Lifetime::Watch alive = lifetime_.watch();
    mainWindow_->onRecordToggle = [alive, this] {
        if (alive.alive())
            toggleFromHotkey(); // toggles, then copies the recording flag into the window
    };
    mainWindow_->onModelChange = [alive, this](const STTModel& model) {
        if (!alive.alive())
            return;
        const SelectOutcome outcome = selectModel(model);
        if (outcome == SelectOutcome::refusedWhileRecording ||
            outcome == SelectOutcome::unavailable)
            mainWindow_->restoreModelChoice(ModelPreferences::selectedModel(s_.userDefaults));
    };
    mainWindow_->onManageModels = [alive, this] {
        if (alive.alive())
            openModelSettingsFromMain();
    };
    mainWindow_->onTestSelectedModel = [alive, this] {
        if (alive.alive())
            testSelectedModel();
    };
    mainWindow_->onShowFloatingPill = [alive, this] {
        if (alive.alive())
            pillController_->revealOnScreen();
    };
}

} // namespace quorvane
