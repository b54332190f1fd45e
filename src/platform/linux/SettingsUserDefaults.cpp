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
        // 1 and 0 are how people write booleans by hand.
        if (s == QLatin1String("true") || s == QLatin1String("1"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("0"))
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

bool SettingsUserDefaults::setBool(const QString& key, bool value) {
    return write([&] { settings_.setValue(key, value); });
}

bool SettingsUserDefaults::setString(const QString& key, const QString& value) {
    return write([&] { settings_.setValue(key, value); });
}

void SettingsUserDefaults::remove(const QString& key) {
    write([&] { settings_.remove(key); });
}

bool SettingsUserDefaults::write(const std::function<void()>& change) {
    std::lock_guard guard(mutex_);
    // Reads the file again if it changed; a file we cannot parse is never written over,
    // or its content would be lost. QSettings parses a section's lines only when a key of
    // it is looked up, and a sync forgets what it parsed: asking for every key parses
    // them all, so a bad line anywhere shows up here and not while the file is written.
    settings_.sync();
    (void)settings_.allKeys();
    if (settings_.status() == QSettings::FormatError) {
        std::fprintf(stderr,
                     "quorvane: cannot save settings: %s cannot be read as settings; it is left "
                     "as it is\n",
                     qPrintable(settings_.fileName()));
        return false;
    }
    change();
    settings_.sync();
    if (settings_.status() != QSettings::NoError) {
        std::fprintf(
            stderr, "quorvane: cannot save settings to %s: %s\n", qPrintable(settings_.fileName()),
            settings_.status() == QSettings::AccessError ? "access denied" : "format error");
        return false;
    }
    return true;
}

} // namespace quorvane
