/*
 * Registers the program's key chords as global shortcuts with the KGlobalAccel service over the
 * session bus, and turns the service's pressed and released signals back into the chords' key
 * events. install drops chords with no Qt key, builds the filter and calls registerAll. For each
 * chord, registerAll sends doRegister and then setShortcut twice; it then fetches the component
 * object, connects to its signals and starts a service watcher. chordFor maps an incoming action
 * name back to a chord by recomputing actionId, so registration and lookup depend on that function
 * giving the same id. On a change of service owner the watcher runs the disabled handler; enable()
 * registers again, and the destructor disconnects and marks every shortcut inactive.
 */
#include "platform/linux/kde/KGlobalAccelFilter.h"

#include "platform/linux/qt/QtKeys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QKeySequence>

namespace quorvane {

namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
const QString kComponent = QStringLiteral("quorvane");
const QString kComponentName = QStringLiteral("Quorvane");
// Every call below blocks the calling thread for up to 3000 ms when the service does not answer.
constexpr int kCallTimeoutMs = 3000;

// The flags of setShortcut: store the keys as the default, or as the keys in use; with
// autoloading (no NoAutoloading flag) the keys in use a user chose earlier are kept.
constexpr uint kIsDefault = 1;
constexpr uint kSetPresent = 2;

QString keyText(const KeyChord& chord) {
    // PortableText gives locale-independent text, which also serves as the action name of a chord
    // that has none.
    return QKeySequence(KGlobalAccelFilter::qtKey(chord)).toString(QKeySequence::PortableText);
}

QDBusMessage call(QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    // Blocks until a reply, an error or the timeout; failures come back as an error message, not
    // an exception, so callers check the reply's type.
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

QList<int> keysOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Zero entries are dropped, so a reply of {0} becomes empty; callers treat an empty list as no
    // key granted.
    QList<int> keys = qdbus_cast<QList<int>>(reply.arguments().constFirst());
    keys.removeAll(0);
    return keys;
}

} // namespace

int KGlobalAccelFilter::qtKey(const KeyChord& chord) {
    const int key = qtKeyOf(chord.key);
    // The Qt key code ORed with the Qt modifier bits; a key with no Qt counterpart gives 0
    // whatever the modifiers, which install uses to leave the chord out.
    return key == 0 ? 0 : key | int(qtModifiersOf(chord.required));
}

QStringList KGlobalAccelFilter::actionId(const NamedChord& named) {
    // The action is the id the service keeps the user's keys under; a chord without one is
    // named by its keys.
    const QString text = keyText(named.chord);
    const QString action = named.action.isEmpty() ? text : named.action;
    const QString description = named.description.isEmpty() ? action : named.description;
    // Callers read elements by position: index 1 (the action) in chordFor and in the registration
    // error, index 3 (the description) in the no-key problem.
    return {kComponent, action, kComponentName, description};
}

KeyEvents::FilterResult KGlobalAccelFilter::install(QDBusConnection bus,
                                                    const std::vector<NamedChord>& chords,
                                                    KeyEvents::FilterHandler onKeyDown,
                                                    KeyEvents::DisabledHandler onDisabled,
                                                    KeyEvents::ReleaseHandler onReleased) {
    // Registers the int-list type so that qdbus_cast can read the setShortcut reply and a QVariant
    // of QList<int> can be sent.
    qDBusRegisterMetaType<QList<int>>();
    KeyEvents::FilterResult result;
    std::vector<NamedChord> known;
    for (const NamedChord& named : chords) {
        if (qtKey(named.chord) == 0)
            result.problems.append(QStringLiteral("%1 has no desktop shortcut key; left out")
                                       .arg(chordText(named.chord)));
        else
            known.push_back(named);
    }
    // With no usable chord, no filter is made: result.filter stays empty and problems lists every
    // dropped chord.
    if (known.empty())
        return result;
    std::unique_ptr<KGlobalAccelFilter> filter(
        new KGlobalAccelFilter(std::move(bus), std::move(known), std::move(onKeyDown),
                               std::move(onDisabled), std::move(onReleased)));
    // On failure the filter is dropped here, and its destructor then disconnects and marks the
    // chords inactive.
    if (filter->registerAll(result.problems))
        result.filter = std::move(filter);
    return result;
}

KGlobalAccelFilter::KGlobalAccelFilter(QDBusConnection bus, std::vector<NamedChord> chords,
                                       KeyEvents::FilterHandler onKeyDown,
                                       KeyEvents::DisabledHandler onDisabled,
                                       KeyEvents::ReleaseHandler onReleased)
    : bus_(std::move(bus))
    , chords_(std::move(chords))
    , onKeyDown_(std::move(onKeyDown))
    , onDisabled_(std::move(onDisabled))
    , onReleased_(std::move(onReleased)) {}

KGlobalAccelFilter::~KGlobalAccelFilter() {
    watcher_.reset();
    disconnectComponent();
    setAllInactive();
}

bool KGlobalAccelFilter::registerAll(QStringList& problems) {
    // registerAll runs again from enable(), so the watcher and signal connections of an earlier
    // run are removed first rather than left in place.
    watcher_.reset();
    disconnectComponent();
    for (const NamedChord& named : chords_) {
        const QStringList id = actionId(named);
        // The list holds one key; keys.constFirst() below is that single QVariant.
        const QVariantList keys{QVariant::fromValue(QList<int>{qtKey(named.chord)})};
        const QDBusMessage registered =
            call(bus_, kPath, kInterface, QStringLiteral("doRegister"), {QVariant(id)});
        if (registered.type() != QDBusMessage::ReplyMessage) {
            problems.append(QStringLiteral("Desktop shortcut service %1 did not register %2: %3")
                                .arg(kService, id.at(1), registered.errorMessage()));
            return false;
        }
        // The reply to this first setShortcut is not read; it only records the default key.
        call(bus_, kPath, kInterface, QStringLiteral("setShortcut"),
             {QVariant(id), keys.constFirst(), QVariant(kIsDefault)});
        const QList<int> inUse =
            keysOf(call(bus_, kPath, kInterface, QStringLiteral("setShortcut"),
                        {QVariant(id), keys.constFirst(), QVariant(kSetPresent)}));
        // An empty list means the service gave the action no key; the chord stays registered and
        // is only reported.
        if (inUse.isEmpty())
            problems.append(QStringLiteral("%1 (%2) has no key: another program may hold it; "
                                           "bind it in the desktop's shortcut settings")
                                .arg(id.at(3), keyText(named.chord)));
    }
    const QDBusMessage component =
        call(bus_, kPath, kInterface, QStringLiteral("getComponent"), {QVariant(kComponent)});
    // The reply's first argument is the component's object path, which is read with qdbus_cast
    // below.
    if (component.type() != QDBusMessage::ReplyMessage || component.arguments().isEmpty()) {
        problems.append(QStringLiteral("Desktop shortcut service %1 has no component %2: %3")
                            .arg(kService, kComponent, component.errorMessage()));
        return false;
    }
    const QString path = qdbus_cast<QDBusObjectPath>(component.arguments().constFirst()).path();
    if (!bus_.connect(kService, path, kComponentInterface, QStringLiteral("globalShortcutPressed"),
                      this, SLOT(onShortcutPressed(QString, QString, qlonglong)))) {
        problems.append(QStringLiteral("Cannot listen to the shortcuts of %1 at %2: %3")
                            .arg(kService, path, bus_.lastError().message()));
        return false;
    }
    // Set only after the pressed signal is connected, so disconnectComponent has something to
    // undo; a failed connection for releases does not fail the call.
    componentPath_ = path;
    // Without releases the shortcuts still work as presses; hold-to-talk then cannot end.
    if (!bus_.connect(kService, path, kComponentInterface, QStringLiteral("globalShortcutReleased"),
                      this, SLOT(onShortcutReleased(QString, QString, qlonglong))))
        problems.append(QStringLiteral("Cannot listen to the shortcut releases of %1 at %2: %3")
                            .arg(kService, path, bus_.lastError().message()));

    // The service keeps registrations only while it runs; a new one knows nothing of ours.
    watcher_ = std::make_unique<QDBusServiceWatcher>(kService, bus_,
                                                     QDBusServiceWatcher::WatchForUnregistration |
                                                         QDBusServiceWatcher::WatchForOwnerChange);
    // The watcher is handed to deleteLater rather than deleted inside its own signal; watcher_ is
    // null afterwards, so later resets do nothing.
    connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        watcher_.release()->deleteLater();
        disconnectComponent();
        if (onDisabled_)
            onDisabled_();
    });
    return true;
}

KeyFilter::Restored KGlobalAccelFilter::enable() {
    // A shortcut without a key is still registered: the user may bind one in the settings.
    Restored restored;
    // complete is false when the service did not answer or refused; chords that got no key only
    // add problems.
    restored.complete = registerAll(restored.problems);
    return restored;
}

void KGlobalAccelFilter::disconnectComponent() {
    // With no recorded path nothing is connected, so a second call, or a call before registration,
    // does nothing.
    if (componentPath_.isEmpty())
        return;
    bus_.disconnect(kService, componentPath_, kComponentInterface,
                    QStringLiteral("globalShortcutPressed"), this,
                    SLOT(onShortcutPressed(QString, QString, qlonglong)));
    bus_.disconnect(kService, componentPath_, kComponentInterface,
                    QStringLiteral("globalShortcutReleased"), this,
                    SLOT(onShortcutReleased(QString, QString, qlonglong)));
    componentPath_.clear();
}

void KGlobalAccelFilter::setAllInactive() {
    // Each chord is marked inactive by a separate blocking call with the same timeout.
    for (const NamedChord& named : chords_) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                              QStringLiteral("setInactive"));
        message.setArguments({QVariant(actionId(named))});
        // No activation: a service that is gone holds nothing of ours.
        message.setAutoStartService(false);
        bus_.call(message, QDBus::Block, kCallTimeoutMs);
    }
}

const KeyChord* KGlobalAccelFilter::chordFor(const QString& component,
                                             const QString& action) const {
    if (component != kComponent)
        return nullptr;
    // A linear search that recomputes each id; if two chords share an action name, the first one
    // wins.
    for (const NamedChord& named : chords_)
        if (actionId(named).at(1) == action)
            return &named.chord;
    return nullptr;
}

void KGlobalAccelFilter::onShortcutPressed(const QString& component, const QString& action,
                                           qlonglong timestamp) {
    Q_UNUSED(timestamp);
    const KeyChord* chord = chordFor(component, action);
    // The event carries the chord's own key and modifiers, not the keys the user bound, and its
    // third field is always false here.
    if (chord && onKeyDown_)
        onKeyDown_(KeyDown{chord->key, chord->required, false});
}

void KGlobalAccelFilter::onShortcutReleased(const QString& component, const QString& action,
                                            qlonglong timestamp) {
    Q_UNUSED(timestamp);
    const KeyChord* chord = chordFor(component, action);
    if (chord && onReleased_) {
        // The copy keeps the handler alive if calling it destroys this filter, and onReleased_
        // with it.
        const auto onReleased = onReleased_; // the handler may remove the filter
        onReleased(KeyDown{chord->key, chord->required, false});
    }
}

} // namespace quorvane
