// The model settings panel on the offscreen platform: its rows, ratings and action buttons,
// the runtime line, the footer, where it opens, and how it follows a download.
#include "FakeDownloader.h"
#include "FakeMainQueue.h"
#include "FakePaths.h"
#include "FakeScreens.h"
#include "FakeSpeechRecognizer.h"
#include "ScriptedProcessRunner.h"
#include "Scripts.h"
#include "downloads/ModelDownloadManager.h"
#include "models/ModelCatalog.h"
#include "models/ModelPreferences.h"
#include "models/ModelRuntimes.h"
#include "models/ModelStorage.h"
#include "settings/ModelActionButton.h"
#include "settings/ModelSettingsWindowController.h"
#include "ui/Colors.h"
#include "ui/FloatingPanel.h"
#include "ui/RoundedBackground.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"
#include "widgets/UserPointer.h"

#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

STTModel model(const char* id) {
    // The id must be one that modelFor knows, because its result is dereferenced without a check.
    return *ModelPreferences::modelFor(id);
}

class ModelSettingsTest : public testing::Test {
protected:
    ModelSettingsTest() {
        // Only en-US gets a recognizer, so the en-GB built-in model has none.
        recognizers.add("en-US");
        // Storage is built in the body, after recognizers, because it takes a pointer to them.
        storage = std::make_unique<ModelStorage>(paths, &recognizers);
        makeController();
    }
    void makeController() {
        // The old controller is destroyed before the new one is created.
        controller.reset();
        controller = std::make_unique<ModelSettingsWindowController>(
            ModelSettingsWindowController::Services{queue, screens, downloader, runner, *storage},
            ui::Animator(ui::Animator::Instant), model("apple-en-US-ondevice"));
        // chosen records, in order, every id passed to onModelSelected.
        controller->onModelSelected = [this](const STTModel& m) { chosen.append(m.id()); };
    }
    const ModelRowViews& row(const QString& id) {
        for (const ModelRowViews& r : controller->rowViews())
            if (r.modelID == id)
                return r;
        // A missing row records a non-fatal failure and returns a default-constructed
        // ModelRowViews, so the caller still gets a reference.
        static ModelRowViews none;
        ADD_FAILURE() << "no row for " << id.toStdString();
        return none;
    }
    QString title(const QString& id) { return row(id).action->text(); }
    // Scrolls the row into the list's view, as the user would, and clicks its button there.
    testing::AssertionResult clickAction(const QString& id) {
        controller->modelList()->ensureWidgetVisible(row(id).action);
        return test::clickAsUser(row(id).action);
    }
    // One byte written at the model's local URL is enough for the row to treat the model as
    // downloaded.
    void placeModelFile(const char* id) {
        ASSERT_TRUE(storage->ensureModelsDirectory());
        QFile f(*model(id).localModelURL(*storage));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Empty shell scripts are written where each runtime is looked for. Scripts from earlier calls
    // stay on disk.
    void installRuntimes(bool whisper, bool parakeet, bool voxtral) {
        if (whisper)
            test::writeScript(paths.resources + "/whisper-cli", "#!/bin/sh\n");
        if (parakeet)
            test::writeScript(paths.home + "/.local/bin/parakeet", "#!/bin/sh\n");
        if (voxtral)
            test::writeScript(paths.home + "/.local/bin/voxmlx", "#!/bin/sh\n");
    }
    // A lit dot is one filled with accentLight(0.92).
    static int lit(const QList<ui::RoundedBackground*>& dots) {
        int n = 0;
        for (auto* d : dots)
            n += d->fillColor() == ui::colors::accentLight(0.92);
        return n;
    }

    test::FakeMainQueue queue;
    test::FakePaths paths;
    test::FakeScreens screens = test::FakeScreens::single();
    test::FakeDownloader downloader;
    test::ScriptedProcessRunner runner;
    test::FakeSpeechRecognizerFactory recognizers;
    std::unique_ptr<ModelStorage> storage;
    std::unique_ptr<ModelSettingsWindowController> controller;
    QStringList chosen;
};

TEST_F(ModelSettingsTest, ListsTheQuickChoicesInAScrollingDocument) {
    controller->open({600, 300, 80, 24}, model("apple-en-US-ondevice"));
    ASSERT_EQ(quickModelChoices().size(), 13);
    ASSERT_EQ(controller->rowViews().size(), 13);
    // Thirteen 62-point rows with 8-point gaps give 13 x 62 + 12 x 8 = 902.
    EXPECT_EQ(controller->documentView()->height(), 902);
    // In y-up coordinates, the first row sits at 12 x 70 = 840, which is the top, and the last row
    // sits at 0.
    EXPECT_EQ(ui::viewFrame(controller->rowViews().first().row), (Rect{0, 840, 366, 62}));
    EXPECT_EQ(ui::viewFrame(controller->rowViews().last().row), (Rect{0, 0, 366, 62}));
    EXPECT_EQ(controller->panel()->frame().width, 412);
    EXPECT_EQ(controller->panel()->frame().height, 448);
    EXPECT_EQ(controller->titleLabel()->text(), "Speech Model");
    EXPECT_EQ(controller->currentModelLabel()->text(), "Using Built-in EN-US");

    const ModelRowViews& tiny = row("whisper-tiny-en-q5");
    EXPECT_EQ(tiny.name->text(), "Whisper Tiny");
    EXPECT_EQ(tiny.summary->text(), "Fastest download, rougher names");
    EXPECT_EQ(tiny.footprint->text(), model("whisper-tiny-en-q5").footprintText(*storage));
    EXPECT_EQ(lit(tiny.speedDots), 5);
    EXPECT_EQ(lit(tiny.accuracyDots), 2);
    EXPECT_TRUE(tiny.row->toolTip().endsWith(" Lower WER means fewer word mistakes."));
    // The 72-wide button ends at 354, 12 points short of the 366 row. Its y of 19 centres 24
    // points of height in 62.
    EXPECT_EQ(ui::viewFrame(tiny.action), (Rect{282, 19, 72, 24}));
    EXPECT_EQ(tiny.progressBar, nullptr);

    // The selected row is tinted.
    EXPECT_EQ(row("apple-en-US-ondevice").row->fillColor(), ui::colors::accent(0.18));
    EXPECT_EQ(tiny.row->fillColor(), ui::colors::white(0.045));
}

TEST_F(ModelSettingsTest, EachRowGetsTheFirstActionThatFits) {
    placeModelFile("whisper-base-en-q5");
    controller->open({600, 300, 80, 24}, model("apple-en-US-ondevice"));
    struct Row {
        const char* id;
        const char* title;
        bool enabled;
    };
    for (const Row& r : {
             // Each row's button shows the first action that applies: Selected, Unavailable,
             // Download, Runtime or Use.
             Row{"apple-en-US-ondevice", "Selected", false},
             Row{"apple-en-GB-ondevice", "Unavailable", false}, // no recognizer for en-GB
             Row{"whisper-tiny-en-q5", "Download", true},       // even without the runtime
             // Downloaded: with whisper.cpp built in it needs nothing more.
             Row{"whisper-base-en-q5", WhisperRuntime::isBuiltIn() ? "Use" : "Runtime",
                 WhisperRuntime::isBuiltIn()},
             Row{"parakeet-tdt-0.6b-v3-int8", "Runtime", false},
             Row{"voxtral-mini-realtime-6bit", "Runtime", false},
         }) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(title(r.id), r.title);
        EXPECT_EQ(row(r.id).action->isEnabled(), r.enabled);
    }
    // A row waiting for its runtime shows the model's install hint as its tooltip, on a yellow
    // background.
    EXPECT_EQ(row("parakeet-tdt-0.6b-v3-int8").action->toolTip(),
              model("parakeet-tdt-0.6b-v3-int8").runtimeInstallHint());
    EXPECT_EQ(row("parakeet-tdt-0.6b-v3-int8").action->backgroundColor(),
              ui::colors::systemYellow(0.3));

    installRuntimes(true, true, false);
    // rebuild makes the controller re-check which files and runtimes are present.
    controller->rebuild();
    EXPECT_EQ(title("whisper-base-en-q5"), "Use");
    EXPECT_EQ(title("parakeet-tdt-0.6b-v3-int8"), "Download"); // its tool can fetch it now
    EXPECT_EQ(title("voxtral-mini-realtime-6bit"), "Runtime");
}

TEST_F(ModelSettingsTest, TheRuntimeLineIsYellowUnlessAllThreeAreFound) {
    controller->open({600, 300, 80, 24}, model("apple-en-US-ondevice"));
    // whisper.cpp built in is always there; otherwise whisper-cli must be found.
    const QString whisperBefore = WhisperRuntime::isBuiltIn() ? "Whisper ready" : "Whisper missing";
    EXPECT_EQ(controller->runtimeLabel()->text(),
              whisperBefore + " / Parakeet missing / Voxtral missing");
    EXPECT_EQ(controller->runtimeLabel()->color(), ui::colors::systemYellow());
    EXPECT_TRUE(controller->runtimeLabel()->toolTip().endsWith(
        "uv tool install voxmlx (Debian 12: sudo apt install pipx, then pipx install uv)."));
    installRuntimes(true, true, false);
    controller->rebuild();
    EXPECT_EQ(controller->runtimeLabel()->text(),
              "Whisper ready / Parakeet ready / Voxtral missing");
    EXPECT_EQ(controller->runtimeLabel()->color(), ui::colors::systemYellow());
    // Only Voxtral is added here; the Whisper and Parakeet scripts from before are still present,
    // so all three are ready.
    installRuntimes(false, false, true);
    controller->rebuild();
    EXPECT_EQ(controller->runtimeLabel()->text(), "Whisper ready / Parakeet ready / Voxtral ready");
    // With all three runtimes found, the line turns a dim white at 0.38.
    EXPECT_EQ(controller->runtimeLabel()->color(), ui::colors::white(0.38));
}

TEST_F(ModelSettingsTest, TheRowFollowsADownloadAndTheFooterKeepsItsOutcome) {
    placeModelFile("whisper-small-en-q5");
    // Whisper Small's file is placed and the Whisper runtime is installed, so its row offers Use.
    installRuntimes(true, false, false); // Whisper Small is ready to use
    controller->open({600, 300, 80, 24}, model("apple-en-US-ondevice"));
    EXPECT_EQ(controller->footerLabel()->text(), ModelSettingsWindowController::footerNote());
    ASSERT_TRUE(clickAction("whisper-tiny-en-q5"));
    ASSERT_EQ(downloader.started.size(), 1);
    EXPECT_EQ(title("whisper-tiny-en-q5"), "0%");
    EXPECT_FALSE(row("whisper-tiny-en-q5").action->isEnabled());
    ASSERT_NE(row("whisper-tiny-en-q5").progressBar, nullptr);
    // The bar is 4 points wide at 0%.
    EXPECT_EQ(ui::viewFrame(row("whisper-tiny-en-q5").progressBar).width, 4);
    EXPECT_EQ(controller->footerLabel()->text(), "Downloading Whisper Tiny...");

    // Worked: 1000 of 2000 bytes is 50%, so the bar spans (366 - 24) x 0.5 = 171.
    downloader.write(QByteArray(1000, 'x'), 2000);
    EXPECT_EQ(title("whisper-tiny-en-q5"), "50%");
    EXPECT_EQ(ui::viewFrame(row("whisper-tiny-en-q5").progressBar).width, (366 - 24) * 0.5);

    // Another download while this one runs is ignored.
    ASSERT_TRUE(clickAction("whisper-base-en-q5"));
    // The second click starts nothing while a download runs, so started stays at 1.
    EXPECT_EQ(downloader.started.size(), 1);
    EXPECT_EQ(controller->footerLabel()->text(), "Downloading Whisper Tiny...");

    // A tooLong outcome resets the row to Download, removes its bar and leaves a yellow failure
    // message in the footer.
    downloader.finish({DownloadOutcome::Kind::tooLong, {}});
    EXPECT_EQ(title("whisper-tiny-en-q5"), "Download");
    EXPECT_EQ(row("whisper-tiny-en-q5").progressBar, nullptr);
    EXPECT_EQ(controller->footerLabel()->text(), "Download failed: Model size mismatch.");
    EXPECT_EQ(controller->footerLabel()->color(), ui::colors::systemYellow());

    // The next choice clears the message; the owner's answer redraws.
    ASSERT_TRUE(clickAction("apple-en-US-ondevice")); // "Selected": disabled, does nothing
    EXPECT_TRUE(chosen.isEmpty());
    ASSERT_EQ(title("whisper-small-en-q5"), "Use");
    // Use only reports the id. The row shows the new selection after the owner calls
    // setSelectedModel.
    ASSERT_TRUE(clickAction("whisper-small-en-q5"));
    EXPECT_EQ(chosen, QStringList{"whisper-small-en-q5"});
    controller->setSelectedModel(model("whisper-small-en-q5"));
    EXPECT_EQ(controller->footerLabel()->text(), ModelSettingsWindowController::footerNote());
    EXPECT_EQ(controller->currentModelLabel()->text(), "Using Whisper Small");
}

TEST_F(ModelSettingsTest, ASelectedModelThatDownloadsShowsItsPercentage) {
    controller->open({600, 300, 80, 24}, model("whisper-tiny-en-q5"));
    EXPECT_EQ(title("whisper-tiny-en-q5"), "Selected");
    // The selected model's row shows the download percentage instead of Selected.
    controller->downloadPressed("whisper-tiny-en-q5"); // the selected model's files are gone
    EXPECT_EQ(title("whisper-tiny-en-q5"), "0%");
}

TEST_F(ModelSettingsTest, OpensBesideItsAnchorInsideTheScreenWithoutTakingFocus) {
    // FakeScreens::single(): 1440 x 900, the top 25 points covered.
    controller->open({600, 300, 80, 24}, model("apple-en-US-ondevice"));
    // The anchor's centre x is 640, and 640 - 206 = 434. Its y is 300 + 24 + 8 = 332.
    EXPECT_EQ(controller->panel()->frame(), (Rect{434, 332, 412, 448})); // above
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(controller->panel()->alpha(), 1.0);
    EXPECT_TRUE(controller->panel()->windowFlags() & Qt::WindowDoesNotAcceptFocus);

    controller->updatePosition({2, 800, 40, 30}); // near the top-left corner: below, inside
    // Above would pass the visible top of 875, so the panel goes below at 800 - 448 - 8 = 344. x
    // is clamped to the 4-point margin.
    EXPECT_EQ(controller->panel()->frame(), (Rect{4, 344, 412, 448}));

    // toggle returns the visibility that results.
    EXPECT_FALSE(controller->toggle({600, 300, 80, 24}, model("apple-en-US-ondevice")));
    EXPECT_FALSE(controller->isVisible());
    EXPECT_TRUE(controller->toggle({600, 300, 80, 24}, model("apple-en-US-ondevice")));
}

TEST_F(ModelSettingsTest, EveryEnabledButtonIsReachedByThePointerAfterScrollingToIt) {
    placeModelFile("whisper-base-en-q5");
    installRuntimes(true, true, true);
    controller->open({600, 300, 80, 24}, model("apple-en-US-ondevice"));
    int enabled = 0;
    for (const ModelRowViews& r : controller->rowViews()) {
        if (!r.action->isEnabled())
            continue;
        ++enabled;
        controller->modelList()->ensureWidgetVisible(r.action);
        EXPECT_TRUE(test::reachesByPointer(r.action)) << r.modelID.toStdString();
    }
    // With every runtime installed and one model placed, at least ten buttons are enabled.
    EXPECT_GE(enabled, 10);
}

TEST_F(ModelSettingsTest, TheWheelOverTheListBringsItsLastRowIntoView) {
    controller->open({600, 300, 80, 24}, model("apple-en-US-ondevice"));
    QScrollArea* list = controller->modelList();
    const ModelRowViews& last = controller->rowViews().last();
    auto shows = [&](const QWidget* view) {
        const QRect inViewport(view->mapTo(list->viewport(), QPoint(0, 0)), view->size());
        return list->viewport()->rect().contains(inViewport);
    };
    ASSERT_FALSE(shows(last.row));
    // Turned towards the user over the middle of the list, where the rows are.
    for (int turn = 0; turn < 20 && !shows(last.row); ++turn)
        ASSERT_TRUE(test::wheelAsUser(list->viewport(), -3));
    EXPECT_TRUE(shows(last.row));
    // The last row is reached only at the scroll bar's maximum.
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    EXPECT_TRUE(test::reachesByPointer(last.action) || !last.action->isEnabled());
}

TEST_F(ModelSettingsTest, APressOnUseSurvivesADownloadTickBeforeTheRelease) {
    placeModelFile("whisper-base-en-q5");
    installRuntimes(true, false, false);
    controller->open({600, 300, 80, 24}, model("apple-en-US-ondevice"));
    ASSERT_TRUE(clickAction("whisper-tiny-en-q5"));
    ASSERT_EQ(downloader.started.size(), 1);
    ASSERT_EQ(title("whisper-base-en-q5"), "Use");

    QWidget* use = row("whisper-base-en-q5").action;
    controller->modelList()->ensureWidgetVisible(use);
    // The press point is saved in window coordinates so the release can go to the same place.
    const QPoint at = test::centreInWindow(use);
    ASSERT_TRUE(test::pressAsUser(use));
    downloader.write(QByteArray(500, 'x'), 2000); // a progress tick redraws the rows
    // Worked: 500 of 2000 bytes is 25%.
    ASSERT_EQ(title("whisper-tiny-en-q5"), "25%");
    // The progress tick leaves the pressed button in place, so the release still completes the
    // click.
    EXPECT_EQ(row("whisper-base-en-q5").action, use); // the pressed button is still there
    test::releaseAt(controller->panel(), at);
    EXPECT_EQ(chosen, QStringList{"whisper-base-en-q5"});
}

TEST_F(ModelSettingsTest, ClosingTheProgramMidDownloadLeavesNoTemporaryFile) {
    // The download starts without the panel ever being opened.
    controller->downloadPressed("whisper-tiny-en-q5");
    downloader.write(QByteArray(10, 'x'), 100);
    controller.reset();
    EXPECT_TRUE(downloader.last().cancelled);
    // Hidden files are listed too, so a leftover temporary file would be caught.
    EXPECT_TRUE(QDir(storage->modelsDirectory())
                    .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

} // namespace
