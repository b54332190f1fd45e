#pragma once

#include <QString>
#include <optional>

namespace quorvane {

// The user's persistent preferences: typed values by key. A stored value of
// another type than the one asked for reads as absent.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The boolean under key; absent when missing or not a boolean.
    virtual std::optional<bool> boolForKey(const QString& key) const = 0;
    // The string under key; absent when missing or not a string.
    virtual std::optional<QString> stringForKey(const QString& key) const = 0;
    // Stores a boolean; false when it could not be saved (the store logs why). The value
    // may still read back in this process.
    virtual bool setBool(const QString& key, bool value) = 0;
    // Stores a string; false when it could not be saved (the store logs why). The value
    // may still read back in this process.
    virtual bool setString(const QString& key, const QString& value) = 0;
    // Removes the key; removing a missing key does nothing.
    virtual void remove(const QString& key) = 0;
};

} // namespace quorvane
