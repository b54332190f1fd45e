#pragma once

#include "platform/UserDefaults.h"

#include <QVariant>
#include <QVariantMap>
#include <mutex>

namespace quorvane::test {

// UserDefaults in memory, keeping each value's type.
class MemoryUserDefaults final : public UserDefaults {
public:
    std::optional<bool> boolForKey(const QString& key) const override {
        std::lock_guard guard(mutex_);
        const QVariant v = values_.value(key);
        if (v.typeId() != QMetaType::Bool)
            return std::nullopt;
        return v.toBool();
    }
    std::optional<QString> stringForKey(const QString& key) const override {
        std::lock_guard guard(mutex_);
        const QVariant v = values_.value(key);
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        return v.toString();
    }
    bool setBool(const QString& key, bool value) override { return set(key, value); }
    bool setString(const QString& key, const QString& value) override { return set(key, value); }
    void remove(const QString& key) override {
        std::lock_guard guard(mutex_);
        values_.remove(key);
    }
    // Stores a value of any type, e.g. a number where a string is expected; false (and
    // nothing stored) while failing writes are asked for.
    bool set(const QString& key, const QVariant& value) {
        std::lock_guard guard(mutex_);
        if (failWrites)
            return false;
        values_.insert(key, value);
        return true;
    }
    QVariant raw(const QString& key) const {
        std::lock_guard guard(mutex_);
        return values_.value(key);
    }

    bool failWrites = false;

private:
    mutable std::mutex mutex_;
    QVariantMap values_;
};

} // namespace quorvane::test
