#pragma once

#include "platform/UserDefaults.h"

#include <QSettings>
#include <functional>
#include <mutex>

namespace quorvane {

// UserDefaults in an INI file, by default $XDG_CONFIG_HOME/Quorvane/Quorvane.conf.
// Booleans are stored as true/false (1/0 written by hand read as booleans too); any other
// text is a string. So a string that reads "true", "false", "1" or "0" counts as a
// boolean, never as a string. A file that cannot be parsed is never written.
class SettingsUserDefaults final : public UserDefaults {
public:
    // Uses the INI file at path; the default location when path is empty.
    explicit SettingsUserDefaults(const QString& path = {});

    std::optional<bool> boolForKey(const QString& key) const override;
    std::optional<QString> stringForKey(const QString& key) const override;
    bool setBool(const QString& key, bool value) override;
    bool setString(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    QString fileName() const;

private:
    // Applies change and saves it; false (logged) when it cannot be saved.
    bool write(const std::function<void()>& change);
    mutable std::mutex mutex_;
    mutable QSettings settings_;
};

} // namespace quorvane
