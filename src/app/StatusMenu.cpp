/*
 * Provides the tray icon and its menu. The constructor builds the menu, and each action calls its
 * callback only if one is set. install shows the icon at once when a tray host is found; otherwise
 * it watches the session bus for the StatusNotifierWatcher to register and creates the icon then.
 * createIcon makes the icon and drops the watcher once the icon exists.
 */
#include "app/StatusMenu.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

namespace quorvane {
namespace {

// Registration of this name on the session bus is taken as the sign that a tray host is running.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// A small waveform: five rounded bars.
QIcon waveformIcon() {
    QIcon icon;
    // One pixmap per common tray size, so the host can pick an exact size instead of scaling a
    // single image.
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 235, 240));
        const double heights[] = {0.35, 0.7, 1.0, 0.6, 0.3};
        // The icon is nine units wide, and bar i starts at 1 + 1.6·i units, so the fifth bar ends
        // at 8.4 units. At size 16 a unit is about 1.78 px, and the tallest bar is 16 × 0.8 = 12.8
        // px, centred vertically.
        const double bar = size / 9.0;
        for (int i = 0; i < 5; ++i) {
            const double h = heights[i] * size * 0.8;
            const QRectF r(bar * (1 + 1.6 * i), (size - h) / 2, bar, h);
            p.drawRoundedRect(r, bar / 2, bar / 2);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

StatusMenu::StatusMenu(std::function<void()> onOpen, std::function<void()> onToggle,
                       std::function<void()> onQuit, QObject* parent)
    : QObject(parent)
    , onOpen_(std::move(onOpen))
    , onToggle_(std::move(onToggle))
    , onQuit_(std::move(onQuit))
    , menu_(std::make_unique<QMenu>()) {
    menu_->addAction(QStringLiteral("Open Quorvane"), this,
                     [this] { onOpen_ ? onOpen_() : void(); });
    // onPreferences is a public member read only when the action fires, so it may be set after
    // construction.
    menu_->addAction(QStringLiteral("Preferences…"), this,
                     [this] { onPreferences ? onPreferences() : void(); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Toggle Recording"), this,
                     [this] { onToggle_ ? onToggle_() : void(); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q")), this,
                     [this] { onQuit_ ? onQuit_() : void(); });
}

StatusMenu::~StatusMenu() = default;

QStringList StatusMenu::menuTitles() const {
    QStringList titles;
    // Separators appear as empty strings, so callers can see where they sit in the order.
    for (const QAction* a : menu_->actions())
        titles << (a->isSeparator() ? QString() : a->text());
    return titles;
}

bool StatusMenu::trayHostPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The session-bus watcher is checked first; if it is absent, Qt's own tray check decides.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kWatcher))
        return true;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusMenu::install() {
    // Repeated calls do nothing once an icon exists, and the watcher check below also keeps a
    // second watcher from being made.
    if (tray_)
        return;
    if (trayHostPresent()) {
        createIcon();
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, nothing can announce a host later, so no watcher is made.
    if (!bus.isConnected() || watcher_)
        return; // no session bus: the pill stays the way in
    watcher_ =
        new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { createIcon(); });
}

void StatusMenu::createIcon() {
    // Guards against the watcher signalling again after the icon already exists.
    if (tray_)
        return;
    tray_ = std::make_unique<QSystemTrayIcon>(waveformIcon());
    tray_->setToolTip(QStringLiteral("Quorvane"));
    tray_->setContextMenu(menu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click (Trigger) opens the window; other activations are left to the
                // host and the context menu.
                if (reason == QSystemTrayIcon::Trigger && onOpen_)
                    onOpen_();
            });
    tray_->show();
    // deleteLater is used because this can run inside the watcher's own serviceRegistered signal,
    // where deleting it at once is not allowed.
    if (watcher_) {
        watcher_->deleteLater();
        watcher_ = nullptr;
    }
}

} // namespace quorvane
