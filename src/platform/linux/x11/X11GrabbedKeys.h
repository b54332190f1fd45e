#pragma once

#include <map>
#include <vector>

namespace quorvane {

// The keys our hotkey filters hold, so the global monitor can leave out what they swallow.
// Main thread only.
class X11GrabbedKeys {
public:
    struct Grab {
        int xKeycode;
        unsigned int requiredMask; // other modifier bits do not matter
    };

    void set(const void* owner, std::vector<Grab> grabs) { byOwner_[owner] = std::move(grabs); }
    void remove(const void* owner) { byOwner_.erase(owner); }
    // True when a key-down of xKeycode with modifier state xState goes to one of our filters.
    bool covers(int xKeycode, unsigned int xState) const {
        for (const auto& [owner, grabs] : byOwner_)
            for (const Grab& g : grabs)
                if (g.xKeycode == xKeycode && (xState & g.requiredMask) == g.requiredMask)
                    return true;
        return false;
    }

private:
    std::map<const void*, std::vector<Grab>> byOwner_;
};

} // namespace quorvane
