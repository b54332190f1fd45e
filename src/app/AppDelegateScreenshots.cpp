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
#include "screenshots/RecentImageThumbnailView.h"
#include "screenshots/ScreenshotDiscovery.h"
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
    QImage full = ScreenshotDiscovery::decodeImage(image.nativePath(), 0);
    if (full.isNull())
        full = image.image; // the file is gone or damaged now: the picture we have
    pillController_->showScreenshotPreview(full);
    pillController_->setSuccess(QFileInfo(image.url.fileName()).completeBaseName());
    if (targetApp)
        s_.workspace.activate(*targetApp);

    const RecentDesktopImage toPaste{image.url, full, image.sortDate, image.path};
    // A terminal takes no picture (and a Wayland clipboard offers one kind only): it gets the
    // file's path as text, pasted with its own keys, as a dictation is.
    const PasteKeystroke keystroke = PasteKeystroke::forApplication(targetApp);
    const Lifetime::Watch alive = lifetime_.watch();
    Pasteboard* pasteboard = &s_.pasteboard;
    KeyEvents* keys = &s_.keyEvents;
    MainQueue* queue = &s_.mainQueue;
    auto writeAndPaste = [alive, this, toPaste, keystroke, pasteboard, keys, queue] {
        pasteboard->clear();
        PasteboardItem item;
        if (keystroke.isTerminals())
            item.text = QFile::decodeName(toPaste.nativePath());
        else
            item = RecentImageThumbnailView::makePasteboardItem(toPaste);
        if (!pasteboard->writeItems({item})) {
            if (alive.alive())
                pillController_->showError(QStringLiteral("Pasteboard failed"));
            return;
        }
        if (keystroke.usesPrimarySelection)
            pasteboard->setPrimaryString(*item.text);
        queue->after(kKeystrokeDelay,
                     [keys, keystroke] { keys->postKeyPair(keystroke.keyCode, keystroke.flags); });
    };
    s_.mainQueue.after(kPasteboardDelay, writeAndPaste);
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
