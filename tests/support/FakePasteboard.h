/*
 * Keeps the clipboard in memory under one mutex. Plain, concealed and item writes replace what was
 * there and count in writes. clear() empties it and counts in clears. refuseWrites makes every
 * write fail without changing anything.
 */
#pragma once

#include "platform/Pasteboard.h"

#include <mutex>

namespace quorvane::test {

// A pasteboard in memory that records every write.
class FakePasteboard final : public Pasteboard {
public:
    std::optional<QString> string() const override {
        std::lock_guard guard(mutex_);
        return text;
    }
    bool setString(const QString& value) override {
        std::lock_guard guard(mutex_);
        if (refuseWrites)
            return false;
        // Earlier items are dropped, so items never disagree with a plain string write.
        items.clear();
        text = value;
        concealed = false;
        ++writes;
        return true;
    }
    bool setConcealedString(const QString& value) override {
        std::lock_guard guard(mutex_);
        if (refuseWrites)
            return false;
        items.clear();
        text = value;
        concealed = true;
        ++writes;
        return true;
    }
    void clear() override {
        std::lock_guard guard(mutex_);
        text.reset();
        concealed = false;
        items.clear();
        ++clears;
    }
    bool writeItems(const QList<PasteboardItem>& newItems) override {
        std::lock_guard guard(mutex_);
        if (refuseWrites)
            return false;
        items = newItems;
        text.reset();
        concealed = false;
        // The text becomes that of the last item carrying one, or none when no item has text; for
        // example, items with texts "a" and "b" leave "b".
        for (const auto& item : newItems)
            if (item.text)
                text = item.text;
        ++writes;
        return true;
    }

    bool setPrimaryString(const QString& value) override {
        std::lock_guard guard(mutex_);
        // The primary selection is kept apart from text and is not counted in writes; it fails
        // when the session has none.
        if (refuseWrites || !hasPrimarySelection)
            return false;
        primary = value;
        return true;
    }

    std::optional<QString> text;
    std::optional<QString> primary; // the primary selection
    bool concealed = false;         // the text carries the hint for clipboard managers
    bool hasPrimarySelection = true;
    QList<PasteboardItem> items;
    int writes = 0;
    int clears = 0;
    bool refuseWrites = false;

private:
    mutable std::mutex mutex_;
};

} // namespace quorvane::test
