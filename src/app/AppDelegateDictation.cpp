// Dictation coordination: the toggle, the engine's reports, model choice and test.
#include "app/AppDelegate.h"

#include "engine/InProcessWhisper.h"

#include "settings/ModelSettingsWindowController.h"

#include "engine/TranscriptionEngine.h"
#include "input/TextInjector.h"
#include "mainwindow/MainWindowController.h"
#include "models/ModelPreferences.h"
#include "pill/HistoryWindowController.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "platform/Clock.h"
#include "ui/FloatingPanel.h"

#include <cstdio>

namespace quorvane {
namespace {

// A hold shorter than this is taken for a tap: nothing is transcribed.
constexpr double kShortestHold = 0.3;

} // namespace

AppDelegate::ToggleOutcome AppDelegate::toggleRecording() {
    const double now = s_.clock.now();
    if (now - lastToggleTime_ <= toggleDebounce)
        return ToggleOutcome::ignored;
    lastToggleTime_ = now;
    if (isRecording_) {
        stopRecording();
        return ToggleOutcome::stopped;
    }
    startRecording();
    return ToggleOutcome::started;
}

bool AppDelegate::startRecording() {
    if (isRecording_)
        return false;
    holdStartedRecording_ = false;
    targetApp_ = s_.workspace.frontmostApplication();
    refreshUserWords();
    isRecording_ = true;
    mainWindow_->isRecording = true;
    pillController_->setRecording();
    transcriptionEngine_->startRecording();
    return true;
}

bool AppDelegate::stopRecording() {
    if (!isRecording_)
        return false;
    holdStartedRecording_ = false;
    isRecording_ = false;
    mainWindow_->isRecording = false;
    transcriptionEngine_->stopRecording();
    pillController_->setProcessing();
    return true;
}

bool AppDelegate::cancelRecording() {
    if (!isRecording_)
        return false;
    holdStartedRecording_ = false;
    isRecording_ = false;
    mainWindow_->isRecording = false;
    // The engine reports nothing more for this recording: no text, no file, no history row.
    transcriptionEngine_->cancelRecording();
    historyController_->finalizeLive(QString());
    repositionHistoryIfVisible();
    mainWindow_->showResult(QString());
    pillController_->setIdle();
    targetApp_.reset();
    return true;
}

void AppDelegate::holdKeyPressed() {
    // A recording started some other way is the one the release stops.
    if (!startRecording())
        return;
    holdStartedRecording_ = true;
    holdStartTime_ = s_.clock.now();
}

void AppDelegate::holdKeyReleased() {
    if (!isRecording_)
        return;
    const bool tooShort = holdStartedRecording_ && s_.clock.now() - holdStartTime_ < kShortestHold;
    if (!tooShort) {
        stopRecording();
        return;
    }
    cancelRecording();
    pillController_->showNotice(QStringLiteral("Hold the key while you speak."));
}

void AppDelegate::repositionHistoryIfVisible() {
    if (historyController_->isVisible())
        historyController_->updatePosition(pillController_->currentFrame());
}

void AppDelegate::handlePartialResult(const QString& heard) {
    // Live words are shaped as the final text will be; a local model's progress line is not.
    const QString text =
        transcriptionEngine_->currentModel().isAppleSpeech() ? shapedText(heard) : heard;
    pillController_->updateTranscription(text);
    mainWindow_->updateTranscription(text);
    historyController_->updateLive(text);
    repositionHistoryIfVisible();
}

void AppDelegate::handleFinalResult(const QString& heard) {
    const QString text = shapedText(heard);
    isRecording_ = false;
    mainWindow_->isRecording = false;
    historyController_->finalizeLive(text);
    repositionHistoryIfVisible();
    mainWindow_->showResult(text);
    if (!text.isEmpty()) {
        const TextInjector::Delivery delivery =
            TextInjector::inject(textToPaste(text), targetApp_,
                                 {s_.mainQueue, s_.pasteboard, s_.workspace, s_.keyEvents});
        if (delivery == TextInjector::Delivery::copiedOnly)
            pillController_->setCopied();
        else
            pillController_->setSuccess(text);
    } else {
        pillController_->setIdle();
    }
    targetApp_.reset();
}

void AppDelegate::handleInputFallback(const QString& message) {
    std::fprintf(stderr, "quorvane: %s\n", qPrintable(message));
    if (!isRecording_)
        return;
    // In the recording's own line: the first words heard replace it.
    pillController_->updateTranscription(message);
    mainWindow_->updateTranscription(message);
}

void AppDelegate::handleError(const QString& message) {
    // Also for the session's log: the pill's message is gone after a few seconds.
    std::fprintf(stderr, "quorvane: dictation failed: %s\n", qPrintable(message));
    isRecording_ = false;
    mainWindow_->isRecording = false;
    mainWindow_->showError(message);
    pillController_->showError(message);
    targetApp_.reset();
}

AppDelegate::SelectOutcome AppDelegate::selectModel(const STTModel& model) {
    if (isRecording_) {
        pillController_->showNotice(QStringLiteral("Stop recording to change models"));
        return SelectOutcome::refusedWhileRecording;
    }
    if (!model.isAvailable(storage_)) {
        pillController_->showNotice(model.statusText(storage_));
        return SelectOutcome::unavailable;
    }
    // A choice that cannot be saved still holds until the program quits.
    const bool saved = ModelPreferences::setSelectedModel(s_.userDefaults, model);
    // The loaded whisper model is of no use to another model: its memory goes back now.
    if (s_.whisper && model.localModelURL(storage_) != s_.whisper->loadedModelPath())
        s_.whisper->releaseModel();
    transcriptionEngine_->setModel(model);
    pillController_->setSelectedModel(model);
    if (modelSettingsController_)
        modelSettingsController_->setSelectedModel(model);
    mainWindow_->setSelectedModel(model);
    pillController_->showNotice(QStringLiteral("Model: ") + model.shortName());
    return saved ? SelectOutcome::chosen : SelectOutcome::chosenNotSaved;
}

void AppDelegate::testSelectedModel() {
    if (isRecording_) {
        mainWindow_->setModelTestResult(false,
                                        QStringLiteral("Stop recording before testing a model."));
        pillController_->showNotice(QStringLiteral("Stop recording to test models"));
        return;
    }
    const STTModel model = ModelPreferences::selectedModel(s_.userDefaults);
    mainWindow_->setModelTestRunning(model);
    pillController_->showNotice(QStringLiteral("Testing ") + model.shortName() +
                                QStringLiteral("..."));
    const Lifetime::Watch alive = lifetime_.watch();
    const QString& shortName = model.shortName(); // the lambdas keep their own copies
    transcriptionEngine_->testModel(model, [alive, this, shortName](const ModelTestResult& r) {
        s_.mainQueue.post([alive, this, shortName, r] {
            if (!alive.alive())
                return;
            mainWindow_->setModelTestResult(r.passed, r.message);
            if (r.passed)
                pillController_->showNotice(QStringLiteral("Test passed: ") + shortName);
            else
                pillController_->showError(r.message);
        });
    });
}

} // namespace quorvane
