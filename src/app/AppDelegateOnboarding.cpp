// The first-run window: the gate's target, the install for this user and its relaunch.
#include "app/AppDelegate.h"

#include "mainwindow/MainWindowController.h"
#include "onboarding/OnboardingWindowController.h"
#include "onboarding/UserInstall.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "platform/Paths.h"

namespace quorvane {

bool AppDelegate::isInApplicationsFolder() const {
    // True when the running executable sits where isInstalledLocation accepts for this home
    // directory.
    return isInstalledLocation(s_.paths.executablePath(), s_.paths.homeDirectory());
}

void AppDelegate::showOnboarding(bool needsMoveToApps) {
    // The per-user install layout comes from the home directory. Its executable and opt folder are
    // handed to the window together with the install action itself.
    const UserInstallLayout layout = UserInstallLayout::forHome(s_.paths.homeDirectory());
    const QString executable = s_.paths.executablePath();
    const QString resources = s_.paths.resourceDirectory();
    // The install callback holds its own copies of the paths, so it stays usable however long the
    // window keeps it. A failure comes back through the error string.
    OnboardingWindowController::Services services{s_.mainQueue,
                                                  s_.userDefaults,
                                                  s_.authorization,
                                                  s_.keyEvents,
                                                  s_.workspace,
                                                  s_.screens,
                                                  [executable, resources, layout](QString* error) {
                                                      return installForUser(executable, resources,
                                                                            layout, error);
                                                  },
                                                  layout.executable,
                                                  layout.optFolder,
                                                  hotkeyNames_};
    // Assigning here replaces any earlier onboarding window.
    onboardingWindow_ =
        std::make_unique<OnboardingWindowController>(services, animator_, needsMoveToApps);
    const Lifetime::Watch alive = lifetime_.watch();
    // On completion the pill and main window are shown at once, while the window's own release is
    // deferred to the main queue.
    onboardingWindow_->onComplete = [alive, this] {
        if (!alive.alive())
            return;
        // The controller is inside its own close: it goes once that has returned.
        s_.mainQueue.post([alive, this] {
            // The delegate is checked again, since it may be gone by the time the posted task
            // runs.
            if (alive.alive())
                onboardingWindow_.reset();
        });
        pillController_->show();
        mainWindow_->show();
    };
    onboardingWindow_->onQuit = [alive, this] {
        // Quitting is forwarded only when a handler is set.
        if (alive.alive() && onQuitRequested)
            onQuitRequested();
    };
    onboardingWindow_->show();
}

} // namespace quorvane
