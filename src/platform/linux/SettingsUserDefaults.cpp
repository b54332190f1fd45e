#include "platform/linux/SettingsUserDefaults.h"

#include <QStandardPaths>
#include <cstdio>

namespace quorvane {
namespace {

QString defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvane/Quorvane.conf");
}

std::optional<bool> asBool(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

} // namespace

SettingsUserDefaults::SettingsUserDefaults(const QString& path)
    : settings_(path.isEmpty() ? defaultPath() : path, QSettings::IniFormat) {}

QString SettingsUserDefaults::fileName() const {
    return settings_.fileName();
}

std::optional<bool> SettingsUserDefaults::boolForKey(const QString& key) const {
    std::lock_guard guard(mutex_);
    const QVariant v = settings_.value(key);
    if (!v.isValid())
        return std::nullopt;
    return asBool(v);
}

std::optional<QString> SettingsUserDefaults::stringForKey(const QString& key) const {
    std::lock_guard guard(mutex_);
    const QVariant v = settings_.value(key);
    if (v.typeId() != QMetaType::QString || asBool(v))
        return std::nullopt;
    return v.toString();
}

void SettingsUserDefaults::setBool(const QString& key, bool value) {
    std::lock_guard guard(mutex_);
    settings_.setValue(key, value);
    sync();
}

void SettingsUserDefaults::setString(const QString& key, const QString& value) {
    std::lock_guard guard(mutex_);
    settings_.setValue(key, value);
    sync();
}

void SettingsUserDefaults::remove(const QString& key) {
    std::lock_guard guard(mutex_);
    settings_.remove(key);
    sync();
}

void SettingsUserDefaults::sync() {
    settings_.sync();
    if (settings_.status() != QSettings::NoError)
        std::fprintf(stderr, "quorvane: could not save settings to %s (status %d)\n",
                     qPrintable(settings_.fileName()), static_cast<int>(settings_.status()));
}

} // namespace quorvane
