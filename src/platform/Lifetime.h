#pragma once

#include <memory>

namespace quorvane {

// How callbacks of an object that is neither shared nor a QObject learn that it is gone.
// The owner keeps a Lifetime member; each callback captures watch() next to `this` and
// does nothing once alive() is false. Check it on the owner's own thread (the main one).
// Shared objects use weak_from_this(), Qt objects QPointer, for the same job.
class Lifetime {
public:
    class Watch {
    public:
        bool alive() const { return !token_.expired(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const int> token)
            : token_(std::move(token)) {}
        std::weak_ptr<const int> token_;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Watch watch() const { return Watch(token_); }

private:
    const std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
};

} // namespace quorvane
