#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace quorvane {

// The tray icon and its menu: "Open Quorvane", "Preferences…", "Toggle Recording", "Quit". At login
// the tray host may come up after us, so the icon is created once a host exists
// (a StatusNotifierWatcher on the session bus, or an XEmbed tray).
class StatusMenu : public QObject {
    Q_OBJECT
public:
    StatusMenu(std::function<void()> onOpen, std::function<void()> onToggle,
               std::function<void()> onQuit, QObject* parent = nullptr);
    ~StatusMenu() override;

    // "Preferences…"; absent does nothing.
    std::function<void()> onPreferences;

    // Shows the icon now if a tray host exists, else as soon as one appears.
    void install();
    bool isShown() const { return tray_ != nullptr; }
    // The menu's titles, in order ("" for a separator).
    QStringList menuTitles() const;
    // The menu the icon shows, also before the icon exists.
    QMenu* menu() const { return menu_.get(); }

private:
    void createIcon();
    static bool trayHostPresent();

    std::function<void()> onOpen_, onToggle_, onQuit_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QDBusServiceWatcher* watcher_ = nullptr;
};

} // namespace quorvane
