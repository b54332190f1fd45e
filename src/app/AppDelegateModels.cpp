// The model settings panel: made at start-up, opened beside the control that asks for it,
// and the choice made there goes through selectModel().
#include "app/AppDelegate.h"

#include "mainwindow/MainWindowController.h"
#include "models/ModelPreferences.h"
#include "pill/HistoryWindowController.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "screenshots/RecentImagePickerWindowController.h"
#include "settings/ModelSettingsWindowController.h"

namespace quorvane {

// Makes the panel once, with the saved model preselected. A pick made there runs through
// selectModel, the same path as the main window's menu, so the recording refusal and the saving
// apply to both.
void AppDelegate::setupModelSettings() {
    modelSettingsController_ = std::make_unique<ModelSettingsWindowController>(
        ModelSettingsWindowController::Services{s_.mainQueue, s_.screens, s_.downloader,
                                                s_.processRunner, storage_},
        animator_, ModelPreferences::selectedModel(s_.userDefaults));
    const Lifetime::Watch alive = lifetime_.watch();
    modelSettingsController_->onModelSelected = [alive, this](const STTModel& model) {
        if (alive.alive())
            selectModel(model);
    };
}

void AppDelegate::openModelSettingsFromMain() {
    // Before either controller exists, opening does nothing.
    if (!modelSettingsController_ || !mainWindow_)
        return;
    // Other floating panels close first, and the pill's history flag is cleared to match the
    // closed history window.
    imagePickerController_->close();
    historyController_->close();
    pillController_->setHistoryOpen(false);
    // The main window is shown before its anchor frame is read. The panel then opens beside it
    // with the saved model.
    mainWindow_->show();
    modelSettingsController_->open(mainWindow_->modelSettingsAnchorFrame(),
                                   ModelPreferences::selectedModel(s_.userDefaults));
}

} // namespace quorvane
