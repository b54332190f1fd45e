#pragma once

#include "platform/KeyEvents.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QDBusServiceWatcher;

namespace quorvane {

// The swallowing hotkey filter on KDE Plasma: each chord is a global shortcut of the component
// "quorvane" in KGlobalAccel (on the session bus), registered with the chord as its default
// key, so the user can bind it to other keys in the desktop's shortcut settings; a binding the
// user made is kept. A press of a shortcut reaches the handler as the key-down of its chord,
// whatever keys the user bound; the desktop always swallows it, and reports the shortcut's
// release (globalShortcutReleased) as the end of the chord. Destroying the filter marks
// the shortcuts inactive, which frees their keys and keeps the user's bindings. When the
// shortcut service goes away or restarts, the disabled handler runs; enable() registers again.
class KGlobalAccelFilter final : public QObject, public KeyFilter {
    Q_OBJECT
public:
    // The filter, or null (with the reason) when the shortcut service does not answer or
    // refuses the component. Chords whose default key another program holds stay registered
    // without a key (the user may bind one) and are named in problems.
    static KeyEvents::FilterResult install(QDBusConnection bus,
                                           const std::vector<NamedChord>& chords,
                                           KeyEvents::FilterHandler onKeyDown,
                                           KeyEvents::DisabledHandler onDisabled,
                                           KeyEvents::ReleaseHandler onReleased);
    ~KGlobalAccelFilter() override;

    Restored enable() override;

    // The component and action names a chord is registered under: {component, action,
    // component's friendly name, action's friendly name}, from the chord's action and
    // description (its keys where it has none).
    static QStringList actionId(const NamedChord& chord);
    // The chord as Qt key codes (a key with its modifiers), as the shortcut service stores keys.
    static int qtKey(const KeyChord& chord);

private slots:
    void onShortcutPressed(const QString& component, const QString& action, qlonglong timestamp);
    void onShortcutReleased(const QString& component, const QString& action, qlonglong timestamp);

private:
    KGlobalAccelFilter(QDBusConnection bus, std::vector<NamedChord> chords,
                       KeyEvents::FilterHandler onKeyDown, KeyEvents::DisabledHandler onDisabled,
                       KeyEvents::ReleaseHandler onReleased);
    // The chord registered under `action` of our component; null for others.
    const KeyChord* chordFor(const QString& component, const QString& action) const;

    // Registers every chord and listens to the component; false (with the reason in problems)
    // when the service did not answer.
    bool registerAll(QStringList& problems);
    void disconnectComponent();
    void setAllInactive();

    QDBusConnection bus_;
    std::vector<NamedChord> chords_;
    KeyEvents::FilterHandler onKeyDown_;
    KeyEvents::DisabledHandler onDisabled_;
    KeyEvents::ReleaseHandler onReleased_;
    QString componentPath_; // the component object listened to; empty while none
    std::unique_ptr<QDBusServiceWatcher> watcher_;
};

} // namespace quorvane
