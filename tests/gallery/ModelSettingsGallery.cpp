// The model settings panel for the gallery: idle, while a model downloads, and after a
// failed download.
#include "ModelSettingsGallery.h"

#include "FakeAppServices.h"
#include "Scripts.h"
#include "models/ModelPreferences.h"
#include "models/ModelStorage.h"
#include "settings/ModelSettingsWindowController.h"

#include <QApplication>
#include <QFile>

using namespace quorvane;

bool renderModelSettingsGallery(const SavePanels& save) {
    test::FakeAppServices fakes;
    // A downloaded whisper model with its runtime, so one row offers "Use".
    test::writeScript(fakes.paths.resources + "/whisper-cli", "#!/bin/sh\n");
    ModelStorage storage(fakes.paths, &fakes.recognizers);
    storage.ensureModelsDirectory();
    QFile file(storage.pathInModels("ggml-base.en-q5_1.bin"));
    // If the file cannot be opened nothing is written and the gallery goes on, because close() on
    // a QFile that is not open does nothing.
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(59721011, '\0'));
    file.close();

    ModelSettingsWindowController controller(
        {fakes.queue, fakes.screens, fakes.downloader, fakes.runner, storage},
        ui::Animator(ui::Animator::Instant), *ModelPreferences::modelFor("apple-en-US-ondevice"));
    controller.open({700, 200, 80, 24}, *ModelPreferences::modelFor("apple-en-US-ondevice"));
    QApplication::processEvents();
    // Events are processed before each shot so the panel has repainted, and ok folds every save
    // result.
    bool ok = save("models-1-idle.png", {controller.panel()});

    controller.downloadPressed("whisper-tiny-en-q5");
    // Writes 12,000,000 of 32,166,155 bytes, which is about 37%, so the row is captured part way
    // through its download.
    fakes.downloader.write(QByteArray(12 * 1000 * 1000, 'x'), 32166155);
    QApplication::processEvents();
    ok &= save("models-2-downloading.png", {controller.panel()});

    // Ending the download with the tooLong kind and an empty payload moves the panel into the
    // state taken as the failed shot.
    fakes.downloader.finish({DownloadOutcome::Kind::tooLong, {}});
    QApplication::processEvents();
    ok &= save("models-3-failed.png", {controller.panel()});
    return ok;
}
