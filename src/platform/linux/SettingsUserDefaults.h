#pragma once

#include "platform/UserDefaults.h"

#include <QSettings>
#include <mutex>

namespace quorvane {

// UserDefaults in an INI file, by default $XDG_CONFIG_HOME/Quorvane/Quorvane.conf.
// Booleans are stored as true/false; any other text is a string. So a string
// that reads "true" or "false" counts as a boolean, never as a string.
class SettingsUserDefaults final : public UserDefaults {
public:
    // Uses the INI file at path; the default location when path is empty.
    explicit SettingsUserDefaults(const QString& path = {});

    std::optional<bool> boolForKey(const QString& key) const override;
    std::optional<QString> stringForKey(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    void setString(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    QString fileName() const;

private:
    void sync();
    mutable std::mutex mutex_;
    mutable QSettings settings_;
};

} // namespace quorvane
