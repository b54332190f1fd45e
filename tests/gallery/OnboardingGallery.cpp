/*
 * Renders the first-run window's pages to PNG files, building a fresh Scene for each scenario.
 * Scene::build sets the permission doubles and gives the controller an install callback that sets
 * "read-only" as its error and returns installWorks. It then shows the window and advances the
 * fake queue before any grab. save processes pending events first, so the latest change is
 * painted. The first scenario walks through the move page, the moved page and three more pages in
 * order; the second captures a move that fails, and the third builds with needsMove false.
 */
#include "OnboardingGallery.h"

#include "FakeAppServices.h"
#include "onboarding/OnboardingWindowController.h"
#include "ui/Animator.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <cstdio>

using namespace quorvane;

namespace {

// One first-run window on the doubles: the microphone granted, the other two not yet.
struct Scene : test::FakeAppServices {
    ui::Animator animator{ui::Animator::Instant};
    std::unique_ptr<OnboardingWindowController> window;

    OnboardingWindowController& build(bool needsMove, bool installWorks = true) {
        authorization.microphone = AuthorizationStatus::authorized;
        authorization.speech = AuthorizationStatus::notDetermined;
        keyEvents.mayFilter = false;
        window = std::make_unique<OnboardingWindowController>(
            OnboardingWindowController::Services{
                queue, defaults, authorization, keyEvents, workspace, screens,
                [installWorks](QString* error) {
                    *error = "read-only";
                    return installWorks;
                },
                "/home/user/.local/opt/quorvane/bin/quorvane", "/home/user/.local/opt"},
            animator, needsMove);
        window->show();
        queue.advance(0.18 * 3); // the chevrons mid-wave
        QApplication::processEvents();
        return *window;
    }
};

bool save(OnboardingWindowController& window, const QString& dir, const QString& name) {
    // Without this step the grab could show the window as it was before the last call.
    QApplication::processEvents();
    const QString path = QDir(dir).filePath(name);
    if (!window.window()->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

bool renderOnboardingGallery(const QString& outDir) {
    bool ok = true;
    {
        Scene scene;
        OnboardingWindowController& w = scene.build(true);
        ok &= save(w, outDir, "onboarding-0-move.png");
        w.doMoveToApplications();
        // The move completes through the fake queue, so it is pumped until the relaunch button
        // exists; grabbing earlier would catch the move still running.
        scene.queue.pumpUntil([&] { return w.relaunchButton() != nullptr; });
        ok &= save(w, outDir, "onboarding-0-moved.png");
        for (const char* name : {"onboarding-1-welcome.png", "onboarding-2-permissions.png",
                                 "onboarding-3-how-to.png"}) {
            // nextPage runs before each save, so the three names match, in order, the pages that
            // follow the moved page.
            w.nextPage();
            ok &= save(w, outDir, name);
        }
    }
    {
        Scene scene;
        OnboardingWindowController& w = scene.build(true, false);
        w.doMoveToApplications();
        // With installWorks false no relaunch button appears, so the wait ends when the move stops
        // instead.
        scene.queue.pumpUntil([&] { return !w.isMovingToApplications(); });
        ok &= save(w, outDir, "onboarding-0-move-failed.png");
    }
    {
        Scene scene;
        ok &= save(scene.build(false), outDir, "onboarding-1-welcome-installed.png");
    }
    return ok;
}
