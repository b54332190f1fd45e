/*
 * Renders the main window in three states to PNG files, each scenario on a fresh Scene of test
 * doubles so that no state carries over from one to the next. Scene::build wires a ModelStorage
 * and the controller to the doubles, turns launch at login on, shows the window and advances the
 * fake queue before anything is grabbed. save grabs the window's pixels, prints the written path
 * on stdout and reports a failure on stderr. The caller folds every result into ok, so one failed
 * write makes the whole result false without stopping the remaining shots.
 */
#include "MainWindowGallery.h"

#include "FakeAppServices.h"
#include "mainwindow/MainWindowController.h"
#include "models/ModelPreferences.h"
#include "models/ModelStorage.h"
#include "ui/Animator.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

using namespace quorvane;

namespace {

// One window on the doubles, every permission granted unless changed before it is built.
struct Scene : test::FakeAppServices {
    ui::Animator animator{ui::Animator::Instant};
    std::unique_ptr<ModelStorage> storage;
    // Declared after storage, so the window is destroyed before the storage it was built on.
    std::unique_ptr<MainWindowController> window;

    MainWindowController& build() {
        storage = std::make_unique<ModelStorage>(paths, &recognizers);
        window = std::make_unique<MainWindowController>(
            MainWindowController::Services{queue, workspace, authorization, keyEvents, screens,
                                           *storage},
            animator, ModelPreferences::defaultModel());
        window->setLaunchAtLoginEnabled(true);
        window->show();
        queue.advance(1); // the entrance has ended
        // Lets Qt handle the layout and paint work queued by show() and the queue advance, so
        // grab() sees the finished window.
        QApplication::processEvents();
        return *window;
    }
};

bool save(MainWindowController& window, const QString& dir, const QString& name) {
    const QString path = QDir(dir).filePath(name);
    // QImage::save picks the format from the file suffix, which is .png for each name used here.
    if (!window.window()->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

bool renderMainWindowGallery(const QString& outDir) {
    bool ok = true;
    {
        Scene scene;
        MainWindowController& w = scene.build();
        // The &= keeps ok false once any save has failed, while the shots after it still run.
        ok &= save(w, outDir, "main-1-idle.png");
        w.showResult("Go forward ten meters, then turn left at the second crossing and wait "
                     "for the green light there.");
        ok &= save(w, outDir, "main-2-after-dictation.png");
    }
    {
        Scene scene;
        scene.authorization.microphone = AuthorizationStatus::unknown; // no input device
        scene.keyEvents.mayFilter = false;
        MainWindowController& w = scene.build();
        // The microphone status is unknown and key filtering is refused before build, so this
        // request is saved as the missing-permission shot.
        w.requestMicrophoneAccess();
        ok &= save(w, outDir, "main-3-missing-permission.png");
    }
    return ok;
}
