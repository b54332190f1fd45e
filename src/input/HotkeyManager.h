#pragma once

#include "input/Hotkeys.h"
#include "platform/KeyEvents.h"
#include "platform/Lifetime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace quorvane {

class Clock;
class MainQueue;

// Listens for the system-wide hotkeys of the hotkey table (Super+Space and Ctrl+Shift+Space
// toggle dictation, Super+I pastes the newest screenshot) on two paths at once: a
// swallowing filter, installed while the process may filter keys, and key monitors that are
// always there.
//
// The dictation hotkeys either toggle (each key-down, auto-repeats included) or, held to talk,
// start on their key-down and stop on the release the filter reports; auto-repeats of a held
// key then do nothing. The monitors hear no releases: a dictation hotkey they report toggles
// in either way.
class HotkeyManager {
public:
    using Callback = std::function<void()>;
    enum class DictationKeys { toggle, hold };

    HotkeyManager(KeyEvents& keyEvents, MainQueue& mainQueue, const Clock& clock);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    Callback onToggle;
    Callback onPasteLatestScreenshot;
    // Hold to talk: a dictation hotkey went down; the release of that press follows.
    Callback onHoldPressed;
    Callback onHoldReleased;

    // How the dictation hotkeys act from the next key-down on; a hold under way still ends
    // with its release.
    void setDictationKeys(DictationKeys keys) { dictationKeys_ = keys; }
    DictationKeys dictationKeys() const { return dictationKeys_; }

    // True once a filter has been installed; false after a failed installation, and after a
    // re-enabling that could not grab every hotkey again (the next retry installs it anew).
    bool filterActive() const { return filterActive_; }
    // One line per logged event, oldest first; only the newest diagnosticLogLimit lines are
    // kept (a grab that keeps failing is retried, and logged, every poll for as long as we run).
    const QStringList& diagnosticLog() const { return diagnosticLog_; }
    static constexpr qsizetype diagnosticLogLimit = 500;

    // Installs the filter (when allowed) and the monitors. Called once, after the callbacks.
    void start();
    // Installs the filter when the process may filter keys now and none is active.
    void retryWithKeyAccess();

    // The chords the filter is asked to swallow, in the order they are tested, each with its
    // action's id and description.
    static std::vector<NamedChord> hotkeyChords();

private:
    enum class Action { toggle, pasteLatestScreenshot, holdPressed, holdReleased };
    static Action actionOf(HotkeyCommand command);
    // The hotkey a key-down presses, in table order; null for other keys.
    static const Hotkey* hotkeyFor(const KeyDown& event);

    void log(const QString& message);
    void installFilter();
    void installKeyMonitors();
    bool handleFilteredKeyDown(const KeyDown& event);
    bool handleMonitoredKeyDown(const KeyDown& event, const QString& monitor);
    void handleFilterDisabled();
    void handleFilteredRelease(const KeyDown& press);
    void schedule(Action action);

    KeyEvents& keyEvents_;
    MainQueue& mainQueue_;
    const Clock& clock_;
    std::unique_ptr<KeyFilter> filter_;
    std::unique_ptr<KeyMonitor> globalMonitor_;
    std::unique_ptr<KeyMonitor> localMonitor_;
    bool filterActive_ = false;
    DictationKeys dictationKeys_ = DictationKeys::toggle;
    bool holding_ = false; // a dictation hotkey's press started a hold; its release ends it
    QStringList diagnosticLog_;
    Lifetime lifetime_; // handlers and scheduled actions do nothing once we are gone
};

} // namespace quorvane
