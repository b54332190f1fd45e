// The Preferences window: made at launch, its rows added by the features that own them.
#include "app/AppDelegate.h"

#include "preferences/PreferencesWindowController.h"

namespace quorvane {

void AppDelegate::setupPreferences() {
    preferences_ = std::make_unique<PreferencesWindowController>(
        PreferencesWindowController::Services{s_.workspace, s_.screens});
}

void AppDelegate::showPreferences() {
    if (preferences_)
        preferences_->show();
}

} // namespace quorvane
