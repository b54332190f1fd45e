#include "input/HotkeyManager.h"

#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "platform/Words.h"

#include <QDateTime>

namespace quorvane {

namespace {

bool has(quint64 flags, quint64 bits) {
    return (flags & bits) == bits;
}

QString viaKeyGrab() {
    return QStringLiteral(" via key grab");
}

QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

HotkeyManager::HotkeyManager(KeyEvents& keyEvents, MainQueue& mainQueue, const Clock& clock)
    : keyEvents_(keyEvents)
    , mainQueue_(mainQueue)
    , clock_(clock)
    , self_(std::make_shared<HotkeyManager*>(this)) {}

HotkeyManager::~HotkeyManager() {
    // Removing the filter and the monitors first guarantees no handler sees a half-dead object.
    eventTap_.reset();
    globalMonitor_.reset();
    localMonitor_.reset();
}

std::vector<KeyChord> HotkeyManager::hotkeyChords() {
    return {
        {KeyCode::space, KeyFlag::fn},
        {KeyCode::i, KeyFlag::fn},
        {KeyCode::space, KeyFlag::control | KeyFlag::shift},
    };
}

void HotkeyManager::log(const QString& message) {
    const qint64 ms = static_cast<qint64>((clock_.now() + kReferenceDateUnixOffset) * 1000.0);
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    diagnosticLog_.append(date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                          QStringLiteral(" +0000: ") + message);
}

void HotkeyManager::start() {
    const bool trusted = keyEvents_.mayFilterAndPostKeys();
    log(QStringLiteral("Key access = ") + yesNo(trusted));
    if (trusted) {
        installEventTap();
    } else {
        keyEvents_.requestFilterAccess();
        log(QStringLiteral("Skipping key grab — no accessibility"));
    }
    installNSEventMonitors();
}

void HotkeyManager::installEventTap() {
    eventTap_.reset();
    eventTapActive_ = false;

    std::weak_ptr<HotkeyManager*> weak = self_;
    auto result = keyEvents_.installFilter(
        hotkeyChords(),
        [weak](const KeyDown& event) {
            auto self = weak.lock();
            return self && (*self)->handleFilteredKeyDown(event);
        },
        [weak] {
            if (auto self = weak.lock())
                (*self)->handleFilterDisabled();
        });
    for (const QString& problem : result.problems)
        log(problem);
    if (result.filter) {
        eventTap_ = std::move(result.filter);
        eventTapActive_ = true;
        log(QStringLiteral("Key grab ACTIVE — global hotkeys should work"));
    } else {
        log(QStringLiteral("FAILED to create key grab! Accessibility=") +
            yesNo(keyEvents_.mayFilterAndPostKeys()));
    }
}

bool HotkeyManager::handleFilteredKeyDown(const KeyDown& event) {
    if (event.keyCode == KeyCode::space && has(event.flags, KeyFlag::fn)) {
        log(words::toggleHotkey + viaKeyGrab());
        schedule(Action::toggle);
        return true;
    }
    if (event.keyCode == KeyCode::i && has(event.flags, KeyFlag::fn)) {
        log(words::screenshotHotkey + viaKeyGrab());
        schedule(Action::pasteLatestScreenshot);
        return true;
    }
    if (event.keyCode == KeyCode::space && has(event.flags, KeyFlag::control | KeyFlag::shift)) {
        log(words::alternateToggleHotkey + viaKeyGrab());
        schedule(Action::toggle);
        return true;
    }
    return false;
}

void HotkeyManager::handleFilterDisabled() {
    log(QStringLiteral("Key grab was disabled by system, re-enabling"));
    if (!eventTap_)
        return;
    const KeyFilter::Restored restored = eventTap_->enable();
    for (const QString& problem : restored.problems)
        log(problem);
    // A hotkey that could not be grabbed again leaves the grab inactive, so the next retry
    // installs it anew; the hotkeys still held keep working until then.
    eventTapActive_ = restored.complete;
    if (!restored.complete)
        log(QStringLiteral("FAILED to re-enable key grab — retrying later"));
}

bool HotkeyManager::isHotkey(const KeyDown& event) {
    return (event.keyCode == KeyCode::space && has(event.flags, KeyFlag::fn)) ||
           (has(event.flags, KeyFlag::control | KeyFlag::shift) && event.keyCode == KeyCode::space);
}

bool HotkeyManager::isScreenshotHotkey(const KeyDown& event) {
    return event.keyCode == KeyCode::i && has(event.flags, KeyFlag::fn);
}

void HotkeyManager::installNSEventMonitors() {
    globalMonitor_.reset();
    localMonitor_.reset();

    std::weak_ptr<HotkeyManager*> weak = self_;
    globalMonitor_ = keyEvents_.addGlobalMonitor([weak](const KeyDown& event) {
        auto self = weak.lock();
        if (!self)
            return;
        HotkeyManager* manager = *self;
        if (isHotkey(event)) {
            manager->log(QStringLiteral("Hotkey via global key monitor"));
            manager->schedule(Action::toggle);
        } else if (isScreenshotHotkey(event)) {
            manager->log(words::screenshotHotkey + QStringLiteral(" via global key monitor"));
            manager->schedule(Action::pasteLatestScreenshot);
        }
    });
    localMonitor_ = keyEvents_.addLocalMonitor([weak](const KeyDown& event) {
        auto self = weak.lock();
        if (!self)
            return false;
        HotkeyManager* manager = *self;
        if (isHotkey(event)) {
            manager->log(QStringLiteral("Hotkey via local key monitor"));
            manager->schedule(Action::toggle);
            return true;
        }
        if (isScreenshotHotkey(event)) {
            manager->log(words::screenshotHotkey + QStringLiteral(" via local key monitor"));
            manager->schedule(Action::pasteLatestScreenshot);
            return true;
        }
        return false;
    });
    log(QStringLiteral("Key monitors installed"));
}

void HotkeyManager::retryWithAccessibility() {
    if (!keyEvents_.mayFilterAndPostKeys() || eventTapActive_)
        return;
    log(QStringLiteral("Retrying key grab — accessibility now granted"));
    installEventTap();
}

void HotkeyManager::schedule(Action action) {
    std::weak_ptr<HotkeyManager*> weak = self_;
    mainQueue_.post([weak, action] {
        auto self = weak.lock();
        if (!self)
            return;
        // Read the callback now, so a change made after the key press takes effect.
        const Callback& callback =
            action == Action::toggle ? (*self)->onToggle : (*self)->onPasteLatestScreenshot;
        if (callback) {
            const Callback copy = callback; // the callback may replace itself
            copy();
        }
    });
}

} // namespace quorvane
