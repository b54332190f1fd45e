// The model card: the pop-up's contents, choosing in it, the test line and the switch.
#include "MainWindowFixture.h"
#include "Scripts.h"
#include "mainwindow/LoginSwitch.h"
#include "models/ModelCatalog.h"
#include "models/ModelRuntimes.h"
#include "ui/Colors.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>

using namespace quorvane;
namespace c = quorvane::ui::colors;

namespace {

// Helpers that read the model pop-up by model id rather than by row, so the tests hold whatever
// the catalog order is.
class MainWindowModelTest : public test::MainWindowFixture {
protected:
    // Puts a model's file where the program looks for it.
    void download(const QString& fileName) {
        // The folder is built from the fake paths, so each test writes into its own place and not
        // into the real application-support directory.
        const QString models = paths.applicationSupport + "/Quorvane/Models";
        QDir().mkpath(models);
        QFile f(models + "/" + fileName);
        // An ASSERT in a void helper returns from the helper only, and the calling test carries
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ggml");
    }
    void installWhisperRuntime() {
        // A shell script that exits 0, written at the resources path, is what gives the pop-up a
        // whisper-cli to find.
        test::writeScript(paths.resources + "/whisper-cli", "#!/bin/sh\nexit 0\n");
    }
    // findData returns -1 for an id the pop-up does not list.
    int rowOf(const QString& id) const { return window->modelPopup()->findData(id); }
    QString titleOf(const QString& id) const { return window->modelPopup()->itemText(rowOf(id)); }
    bool enabled(const QString& id) const {
        // The enabled flag sits on the QStandardItem, not on the combo box; qobject_cast gives
        // null if the pop-up's model is another type.
        auto* items = qobject_cast<QStandardItemModel*>(window->modelPopup()->model());
        return items->item(rowOf(id))->isEnabled();
    }
    // The user picks a row, as the pop-up reports it.
    void pick(const QString& id) {
        QComboBox* popup = window->modelPopup();
        popup->setCurrentIndex(rowOf(id));
        // setCurrentIndex alone does not emit activated, which a combo box sends only on a user
        // choice, so the signal is emitted by hand to reach the controller's handler.
        emit popup->activated(popup->currentIndex());
    }
    QString shownId() const { return window->modelPopup()->currentData().toString(); }
};

} // namespace

TEST_F(MainWindowModelTest, ThePopUpListsEveryCatalogModelWithWhatItStillNeeds) {
    download("ggml-tiny.en-q5_1.bin"); // downloaded, no whisper-cli
    // Rebuilt after the file is written, so the new storage sees the tiny model as downloaded.
    make();
    QComboBox* popup = window->modelPopup();
    ASSERT_EQ(popup->count(), availableModels().size());
    for (int i = 0; i < popup->count(); ++i)
        EXPECT_EQ(popup->itemData(i).toString(), availableModels()[i].id()) << "catalog order";

    struct Row {
        QString id, title;
        bool enabled;
    };
    // Four rows cover the cases: available, not available on this machine, not downloaded, and
    // downloaded. The last row's expectation depends on whether the build has whisper.cpp built
    // in.
    const Row rows[] = {
        {"apple-en-US-ondevice", "Built-in Speech English (US) - On-Device", true},
        {"apple-en-GB-ondevice", "Built-in Speech English (UK) - On-Device (unavailable)", false},
        {"whisper-base-en-q5", "Whisper Base English Q5_1 (download in settings)", false},
        // Downloaded: whisper.cpp built in needs nothing more; otherwise whisper-cli.
        WhisperRuntime::isBuiltIn()
            ? Row{"whisper-tiny-en-q5", "Whisper Tiny English Q5_1", true}
            : Row{"whisper-tiny-en-q5", "Whisper Tiny English Q5_1 (needs runtime)", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(titleOf(row.id), row.title);
        EXPECT_EQ(enabled(row.id), row.enabled) << row.id.toStdString();
    }
    EXPECT_EQ(shownId(), "apple-en-US-ondevice");

    installWhisperRuntime();
    // Setting the selection again after the runtime is installed makes the pop-up drop the "(needs
    // runtime)" suffix and enable the row.
    window->setSelectedModel(*ModelPreferences::modelFor("whisper-tiny-en-q5"));
    EXPECT_EQ(titleOf("whisper-tiny-en-q5"), "Whisper Tiny English Q5_1");
    EXPECT_TRUE(enabled("whisper-tiny-en-q5"));
    EXPECT_EQ(shownId(), "whisper-tiny-en-q5");
}

TEST_F(MainWindowModelTest, PickingAnAvailableModelAsksTheApplication) {
    // The server model counts as available here, so the choice goes straight to onModelChange.
    pick("apple-en-US-server");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], "apple-en-US-server");
    EXPECT_EQ(window->selectedModel().id(), "apple-en-US-server");

    // This mirrors the application accepting the change. The test line then names the model and
    // asks for a test, drawn in 42% white.
    window->setSelectedModel(*ModelPreferences::modelFor("apple-en-US-server"));
    EXPECT_EQ(window->modelTestStatusLabel()->text(),
              "Selected Built-in EN-US Server. Click Test Model to verify runtime, files, and "
              "transcription.");
    EXPECT_TRUE(test::sameColor(window->modelTestStatusLabel()->color(), c::white(0.42)));
}

TEST_F(MainWindowModelTest, AnUnavailableModelIsRefusedAndThePopUpReturns) {
    // The base Whisper model was never downloaded, so the pick is refused: no callback, and both
    // the pop-up and selectedModel stay on the default.
    pick("whisper-base-en-q5");
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(shownId(), "apple-en-US-ondevice");
    EXPECT_EQ(window->selectedModel().id(), "apple-en-US-ondevice");
}

TEST_F(MainWindowModelTest, ARefusedChoiceCanBeUndoneWithoutTouchingTheTestLine) {
    const QString before = window->modelTestStatusLabel()->text();
    pick("apple-en-US-server");
    // This undoes the pick on the pop-up only. The test line keeps the text it had before the
    // pick.
    window->restoreModelChoice(ModelPreferences::defaultModel());
    EXPECT_EQ(shownId(), "apple-en-US-ondevice");
    EXPECT_EQ(window->modelTestStatusLabel()->text(), before);
}

TEST_F(MainWindowModelTest, TheTestLineFollowsATestRun) {
    ASSERT_TRUE(click(window->testModelButton()));
    EXPECT_EQ(testRequests, 1);
    // The click only counts a request. The running state comes from setModelTestRunning, which
    // disables the button until a result is set.
    window->setModelTestRunning(ModelPreferences::defaultModel());
    EXPECT_FALSE(window->testModelButton()->isEnabled());
    EXPECT_EQ(window->modelTestStatusLabel()->text(), "Testing Built-in EN-US...");
    EXPECT_TRUE(test::sameColor(window->modelTestStatusLabel()->color(), c::accentLight()));
    // A failed result shows in yellow and a passed one in green, and either result enables the
    // button again.
    window->setModelTestResult(false, "No speech heard.");
    EXPECT_TRUE(window->testModelButton()->isEnabled());
    EXPECT_EQ(window->modelTestStatusLabel()->text(), "No speech heard.");
    EXPECT_TRUE(test::sameColor(window->modelTestStatusLabel()->color(), c::systemYellow()));
    window->setModelTestResult(true, "Heard: testing");
    EXPECT_TRUE(test::sameColor(window->modelTestStatusLabel()->color(), c::systemGreen()));
}

TEST_F(MainWindowModelTest, TheLaunchAtLoginSwitch) {
    // A value set by the application checks the switch without calling onLaunchAtLoginChange, so
    // the application is not told back its own change.
    window->setLaunchAtLoginEnabled(true);
    EXPECT_TRUE(window->launchAtLoginToggle()->isChecked());
    EXPECT_TRUE(loginChanges.empty()) << "set from outside: no callback";
    // A user click flips the switch and reports the new value exactly once.
    ASSERT_TRUE(click(window->launchAtLoginToggle()));
    EXPECT_FALSE(window->launchAtLoginToggle()->isChecked());
    EXPECT_FALSE(window->launchAtLoginEnabled());
    ASSERT_EQ(loginChanges.size(), 1u);
    EXPECT_FALSE(loginChanges[0]);
}

TEST_F(MainWindowModelTest, ManageAndShowFloatingPillEachAskOnce) {
    int manages = 0;
    window->onManageModels = [&] { ++manages; };
    ASSERT_TRUE(window->manageModelsButton()->isEnabled());
    ASSERT_TRUE(click(window->manageModelsButton()));
    EXPECT_EQ(manages, 1);
    EXPECT_EQ(pillRequests, 0);
    ASSERT_TRUE(click(window->showPillButton()));
    EXPECT_EQ(pillRequests, 1);
    EXPECT_EQ(manages, 1);
}
