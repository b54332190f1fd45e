// Screenshot coordination: the hotkey, the pill's screenshot button, and the paste itself.
#include "app/AppDelegate.h"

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
    const Lifetime::Watch alive = lifetime_.watch();
    pasteLoader_->load(image, [alive, this, paste](ScreenshotPasteLoader::Loaded loaded) {
        if (!alive.alive() || paste != pasteGeneration_)
            return;
        pillController_->showScreenshotPreview(loaded.picture);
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
    KeyEvents* keys = &s_.keyEvents;
    s_.mainQueue.after(kKeystrokeDelay,
                       [keys] { keys->postKeyPair(KeyCode::v, KeyFlag::command); });
}

QString AppDelegate::handleRemotePasteScreenshot() {
    // The listing only (nothing is opened): enough to tell the caller there is nothing to paste.
    if (ScreenshotDiscovery::listCandidates(imagePickerController_->folders()).empty())
        return QStringLiteral("error No recent screenshots found on Desktop");
    switch (pasteLatestDesktopImageFromHotkey()) {
    case ScreenshotOutcome::pasting:
        return QStringLiteral("ok ") + kPastingLatest;
    case ScreenshotOutcome::refusedWhileRecording:
        return QStringLiteral("error ") + kStopDictationFirst;
    case ScreenshotOutcome::ignored:
        break;
    }
    return QStringLiteral("ok Ignored: the previous screenshot paste was less than 0.35 s ago.");
}

} // namespace quorvane
