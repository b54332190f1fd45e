// The main window's construction and its callbacks.
#include "app/AppDelegate.h"

#include "input/DesktopShortcuts.h"
#include "mainwindow/MainWindowController.h"
#include "models/ModelPreferences.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "platform/KeyEvents.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace quorvane {

void AppDelegate::setupMainWindow() {
    mainWindow_ = std::make_unique<MainWindowController>(
        MainWindowController::Services{s_.mainQueue, s_.workspace, s_.authorization, s_.keyEvents,
                                       s_.screens, storage_},
        animator_, ModelPreferences::selectedModel(s_.userDefaults));
    // Where the program cannot grab keys, GNOME's own shortcuts run its commands.
    if (!s_.keyEvents.mayFilterAndPostKeys() &&
        DesktopShortcuts::isGnomeDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
        desktopShortcuts_ = std::make_unique<DesktopShortcuts>(
            s_.processRunner, QStandardPaths::findExecutable(QStringLiteral("gsettings")),
            QCoreApplication::applicationFilePath());
        mainWindow_->desktopShortcuts = desktopShortcuts_.get();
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
