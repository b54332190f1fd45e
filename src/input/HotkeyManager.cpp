/*
 * Routes hotkey presses from two sources to callbacks that run later on the main queue. One source
 * is a key filter that swallows matching keys and reports releases; the others are a global and a
 * local monitor that see only key-downs. Each handler matches the event against the hotkey table,
 * writes a timestamped line to a bounded log, and posts an Action. The hold-to-talk flag belongs
 * to the filter path alone and is cleared whenever the filter is reinstalled or disabled. Handlers
 * and posted tasks all check a lifetime watch, so none of them touches the manager after it is
 * destroyed.
 */
#include "input/HotkeyManager.h"

#include "platform/Clock.h"
#include "platform/MainQueue.h"

#include <QDateTime>

namespace quorvane {

namespace {

QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Every command other than toggle maps to pasteLatestScreenshot; the hold actions never come from
// here, only from the filter's hold branch.
HotkeyManager::Action HotkeyManager::actionOf(HotkeyCommand command) {
    return command == HotkeyCommand::toggle ? Action::toggle : Action::pasteLatestScreenshot;
}

// The filter, the global monitor and the local monitor all read the one hotkey table. The
// monitors log every toggle as "Hotkey".
const Hotkey* HotkeyManager::hotkeyFor(const KeyDown& event) {
    // The first match in table order wins. Modifiers are tested as a subset, so extra keys still
    // match: with Ctrl+Shift required and Ctrl+Shift+Alt held, the mask drops Alt and the result
    // equals the requirement.
    for (const Hotkey& hotkey : hotkeys())
        if (event.key == hotkey.chord.key &&
            (event.modifiers & hotkey.chord.required) == hotkey.chord.required)
            return &hotkey;
    return nullptr;
}

HotkeyManager::HotkeyManager(KeyEvents& keyEvents, MainQueue& mainQueue, const Clock& clock)
    : keyEvents_(keyEvents)
    , mainQueue_(mainQueue)
    , clock_(clock) {}

HotkeyManager::~HotkeyManager() {
    // Removing the filter and the monitors first guarantees no handler sees a half-dead object.
    filter_.reset();
    globalMonitor_.reset();
    localMonitor_.reset();
}

std::vector<NamedChord> HotkeyManager::hotkeyChords() {
    std::vector<NamedChord> chords;
    for (const Hotkey& hotkey : hotkeys())
        chords.push_back({hotkey.chord, hotkey.action, hotkey.description, hotkey.subcommand});
    return chords;
}

void HotkeyManager::log(const QString& message) {
    // now() plus the offset is read as seconds since the Unix epoch, then scaled to milliseconds
    // for QDateTime.
    const qint64 ms = static_cast<qint64>((clock_.now() + kReferenceDateUnixOffset) * 1000.0);
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    diagnosticLog_.append(date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                          QStringLiteral(" +0000: ") + message);
    // Only the oldest lines are trimmed: at 501 lines, one line is removed from the front, leaving
    // 500.
    if (diagnosticLog_.size() > diagnosticLogLimit)
        diagnosticLog_.remove(0, diagnosticLog_.size() - diagnosticLogLimit);
}

void HotkeyManager::start() {
    const bool trusted = keyEvents_.mayFilterAndPostKeys();
    log(QStringLiteral("Key access = ") + yesNo(trusted));
    if (trusted) {
        installFilter();
    } else {
        // The filter is not attempted here, so only the monitors hear hotkeys until
        // retryWithKeyAccess installs it.
        keyEvents_.requestFilterAccess();
        log(QStringLiteral("Skipping key grab — no accessibility"));
    }
    installKeyMonitors();
}

void HotkeyManager::installFilter() {
    // The old filter is released and its state reset before a new one is requested, so a failed
    // installation leaves no stale filter marked active.
    filter_.reset();
    filterActive_ = false;
    holding_ = false; // a filter that is gone reports no release; the next press starts afresh

    // Each handler captures both the watch and this, and checks alive() before touching this.
    const Lifetime::Watch alive = lifetime_.watch();
    auto result = keyEvents_.installFilter(
        hotkeyChords(),
        [alive, this](const KeyDown& event) {
            // True asks the filter to swallow the key; once the manager is gone, nothing is
            // swallowed.
            return alive.alive() && handleFilteredKeyDown(event);
        },
        [alive, this] {
            if (alive.alive())
                handleFilterDisabled();
        },
        [alive, this](const KeyDown& press) {
            if (alive.alive())
                handleFilteredRelease(press);
        });
    for (const QString& problem : result.problems)
        log(problem);
    if (result.filter) {
        filter_ = std::move(result.filter);
        filterActive_ = true;
        log(QStringLiteral("Key grab ACTIVE — global hotkeys should work"));
    } else {
        log(QStringLiteral("FAILED to create key grab! Accessibility=") +
            yesNo(keyEvents_.mayFilterAndPostKeys()));
    }
}

bool HotkeyManager::handleFilteredKeyDown(const KeyDown& event) {
    const Hotkey* hotkey = hotkeyFor(event);
    if (!hotkey)
        return false;
    // Only toggle hotkeys take the hold path; the screenshot hotkey schedules once per key-down,
    // auto-repeats included.
    if (hotkey->command == HotkeyCommand::toggle && dictationKeys_ == DictationKeys::hold) {
        // The key is held: its auto-repeats are neither a new hold nor a stop.
        if (event.isRepeat || holding_)
            return true;
        holding_ = true;
        log(hotkey->label + QStringLiteral(" held via key grab"));
        schedule(Action::holdPressed);
        return true;
    }
    log(hotkey->label + QStringLiteral(" via key grab"));
    schedule(actionOf(hotkey->command));
    return true;
}

void HotkeyManager::handleFilteredRelease(const KeyDown& press) {
    const Hotkey* hotkey = hotkeyFor(press);
    // A release with no hold under way does nothing. A switch to toggle mode during a hold still
    // ends that hold, because holding_ stays set until the release.
    if (!holding_ || !hotkey || hotkey->command != HotkeyCommand::toggle)
        return;
    holding_ = false;
    log(hotkey->label + QStringLiteral(" released via key grab"));
    schedule(Action::holdReleased);
}

bool HotkeyManager::handleMonitoredKeyDown(const KeyDown& event, const QString& monitor) {
    const Hotkey* hotkey = hotkeyFor(event);
    if (!hotkey)
        return false;
    const QString label =
        hotkey->command == HotkeyCommand::toggle ? QStringLiteral("Hotkey") : hotkey->label;
    log(label + QStringLiteral(" via ") + monitor);
    schedule(actionOf(hotkey->command));
    return true;
}

void HotkeyManager::handleFilterDisabled() {
    log(QStringLiteral("Key grab was disabled by system, re-enabling"));
    // A disabled filter may have missed the release, so the flag is cleared to let the next press
    // start a new hold.
    holding_ = false;
    if (!filter_)
        return;
    const KeyFilter::Restored restored = filter_->enable();
    for (const QString& problem : restored.problems)
        log(problem);
    // A hotkey that could not be grabbed again leaves the grab inactive, so the next retry
    // installs it anew; the hotkeys still held keep working until then.
    filterActive_ = restored.complete;
    if (!restored.complete)
        log(QStringLiteral("FAILED to re-enable key grab — retrying later"));
}

void HotkeyManager::installKeyMonitors() {
    // The old monitors are removed before new ones are added, so the old and new ones never run at
    // the same time.
    globalMonitor_.reset();
    localMonitor_.reset();

    const Lifetime::Watch alive = lifetime_.watch();
    globalMonitor_ = keyEvents_.addGlobalMonitor([alive, this](const KeyDown& event) {
        if (alive.alive())
            handleMonitoredKeyDown(event, QStringLiteral("global key monitor"));
    });
    localMonitor_ = keyEvents_.addLocalMonitor([alive, this](const KeyDown& event) {
        // Only the local monitor's handler returns a result: whether the key was a hotkey.
        return alive.alive() && handleMonitoredKeyDown(event, QStringLiteral("local key monitor"));
    });
    log(QStringLiteral("Key monitors installed"));
}

void HotkeyManager::retryWithKeyAccess() {
    // A partial re-enable leaves filterActive_ false, so this call then installs a fresh filter.
    if (!keyEvents_.mayFilterAndPostKeys() || filterActive_)
        return;
    log(QStringLiteral("Retrying key grab — accessibility now granted"));
    installFilter();
}

void HotkeyManager::schedule(Action action) {
    const Lifetime::Watch alive = lifetime_.watch();
    // Callbacks never run inside a key handler; they run when the main queue reaches this task,
    // and a task that outlives the manager does nothing.
    mainQueue_.post([alive, this, action] {
        if (!alive.alive())
            return;
        // Read the callback now, so a change made after the key press takes effect.
        const Callback& callback = action == Action::toggle         ? onToggle
                                   : action == Action::holdPressed  ? onHoldPressed
                                   : action == Action::holdReleased ? onHoldReleased
                                                                    : onPasteLatestScreenshot;
        if (callback) {
            const Callback copy = callback; // the callback may replace itself
            copy();
        }
    });
}

} // namespace quorvane
