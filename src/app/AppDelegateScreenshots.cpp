// Screenshot coordination: the hotkey, the pill's screenshot button, and the paste itself.
#include "app/AppDelegate.h"

#include "input/PasteKeystroke.h"
#include "pill/HistoryWindowController.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "platform/Clock.h"
#include "platform/KeyEvents.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "screenshots/RecentImagePickerWindowController.h"
#include "screenshots/ScreenshotDiscovery.h"
#include "screenshots/ScreenshotPasteLoader.h"
#include "settings/ModelSettingsWindowController.h"
#include "ui/FloatingPanel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace quorvane {
namespace {

constexpr double kScreenshotHotkeyGuard = 0.35;
constexpr double kPasteboardDelay = 0.2;
constexpr double kKeystrokeDelay = 0.05;
const QString kStopDictationFirst = QStringLiteral("Stop dictation before screenshots");
const QString kPastingLatest = QStringLiteral("Pasting latest screenshot...");

} // namespace

void AppDelegate::setupImagePicker() {
    pasteLoader_ = std::make_unique<ScreenshotPasteLoader>(s_.mainQueue);
    imagePickerController_ = std::make_unique<RecentImagePickerWindowController>(
        s_.mainQueue, s_.screens, s_.paths, animator_);
    const Lifetime::Watch alive = lifetime_.watch();
    imagePickerController_->onImageSelected =
        [alive, this](const RecentDesktopImage& image,
                      const std::optional<RunningApplication>& target) {
            if (alive.alive())
                pasteDesktopImage(image, target);
        };
    imagePickerController_->onVisibilityChanged = [alive, this](bool visible) {
        if (alive.alive())
            pillController_->setScreenshotPickerOpen(visible);
    };
}

std::optional<RunningApplication> AppDelegate::currentContextApplication() const {
    std::optional<RunningApplication> front = s_.workspace.frontmostApplication();
    if (front && front->processIdentifier == QCoreApplication::applicationPid())
        return std::nullopt; // our own window: the paste goes to whatever is in front
    return front;
}

AppDelegate::ScreenshotOutcome AppDelegate::pasteLatestDesktopImageFromHotkey() {
    const double now = s_.clock.now();
    if (now - lastScreenshotHotkeyTime_ <= kScreenshotHotkeyGuard)
        return ScreenshotOutcome::ignored;
    lastScreenshotHotkeyTime_ = now;
    if (isRecording_) {
        pillController_->showNotice(kStopDictationFirst);
        return ScreenshotOutcome::refusedWhileRecording;
    }
    const std::optional<RunningApplication> target = currentContextApplication();
    modelSettingsController_->close();
    historyController_->close();
    pillController_->setHistoryOpen(false);
    pillController_->revealOnScreen();
    pillController_->showNotice(kPastingLatest);
    imagePickerController_->openAndPasteLatest(pillController_->screenshotButtonScreenFrame(),
                                               target);
    return ScreenshotOutcome::pasting;
}

void AppDelegate::toggleDesktopImagePicker() {
    modelSettingsController_->close();
    historyController_->close();
    pillController_->setHistoryOpen(false);
    const std::optional<RunningApplication> target = currentContextApplication();
    imagePickerController_->toggle(pillController_->screenshotButtonScreenFrame(), target);
}

void AppDelegate::pasteDesktopImage(const RecentDesktopImage& image,
                                    const std::optional<RunningApplication>& targetApp) {
    pillController_->setSuccess(QFileInfo(image.url.fileName()).completeBaseName());
    if (targetApp)
        s_.workspace.activate(*targetApp);

    // The file may be huge or on a slow disk: it is read off the main thread, which keeps
    // answering; the paste waits for it.
    const int paste = ++pasteGeneration_;
    loadedPaste_.reset();
    pasteDue_ = false;
    // A terminal takes no picture (and a Wayland clipboard offers one kind only): it gets the
    // file's path as text, pasted with its own keys, as a dictation is.
    pasteKeystroke_ = PasteKeystroke::forApplication(targetApp);
    const Lifetime::Watch alive = lifetime_.watch();
    pasteLoader_->load(image, [alive, this, paste, image](ScreenshotPasteLoader::Loaded loaded) {
        if (!alive.alive() || paste != pasteGeneration_)
            return;
        pillController_->showScreenshotPreview(loaded.picture);
        if (pasteKeystroke_.isTerminals()) {
            loaded.item = PasteboardItem{};
            loaded.item.text = QFile::decodeName(image.nativePath());
        }
        loadedPaste_ = std::move(loaded.item);
        writePasteWhenReady();
    });
    s_.mainQueue.after(kPasteboardDelay, [alive, this, paste] {
        if (!alive.alive() || paste != pasteGeneration_)
            return;
        pasteDue_ = true;
        writePasteWhenReady();
    });
}

bool AppDelegate::isReadingScreenshot() const {
    return pasteLoader_ && pasteLoader_->isLoading();
}

void AppDelegate::writePasteWhenReady() {
    if (!pasteDue_ || !loadedPaste_)
        return;
    const PasteboardItem item = std::move(*loadedPaste_);
    loadedPaste_.reset();
    pasteDue_ = false;
    s_.pasteboard.clear();
    if (!s_.pasteboard.writeItems({item})) {
        pillController_->showError(QStringLiteral("Pasteboard failed"));
        return;
    }
    if (pasteKeystroke_.usesPrimarySelection)
        s_.pasteboard.setPrimaryString(*item.text);
    KeyEvents* keys = &s_.keyEvents;
    const PasteKeystroke keystroke = pasteKeystroke_;
    s_.mainQueue.after(kKeystrokeDelay, [keys, keystroke] {
        keys->postKeyPair(keystroke.key, keystroke.modifiers);
    });
}

QString AppDelegate::handleRemotePasteScreenshot() {
    // As the hotkey: its guard and the recording check answer first; then the answer is what
    // the picker finds, the newest screenshot that decodes (a damaged or undecodable newest
    // file is passed over by the picker too).
    switch (pasteLatestDesktopImageFromHotkey()) {
    case ScreenshotOutcome::pasting:
        if (ScreenshotDiscovery::loadRecentScreenshots(imagePickerController_->folders(), 1)
                .empty())
            return QStringLiteral("error ") +
                   RecentImagePickerWindowController::noScreenshotsMessage();
        return QStringLiteral("ok ") + kPastingLatest;
    case ScreenshotOutcome::refusedWhileRecording:
        return QStringLiteral("error ") + kStopDictationFirst;
    case ScreenshotOutcome::ignored:
        break;
    }
    return QStringLiteral("ok Ignored: the previous screenshot paste was less than 0.35 s ago.");
}

} // namespace quorvane
