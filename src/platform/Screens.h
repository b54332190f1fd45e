#pragma once

#include "platform/Geometry.h"

#include <optional>
#include <vector>

namespace quorvane {

// One display, in the program's space (origin bottom-left of the primary screen).
struct ScreenInfo {
    Rect frame;        // the whole screen
    Rect visibleFrame; // the part not covered by panels and docks
    bool operator==(const ScreenInfo&) const = default;
};

// The connected displays and the pointer.
class Screens {
public:
    virtual ~Screens() = default;

    // Every connected screen, the primary one first; empty when there is none (never fails).
    virtual std::vector<ScreenInfo> screens() const = 0;
    // The primary screen; absent when no screen is connected.
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    // The pointer's position; the origin when the pointer cannot be read.
    virtual Point mouseLocation() const = 0;
};

// The screen a window belongs to: the one sharing the largest area with its
// frame; absent when the frame lies on no screen.
inline std::optional<ScreenInfo> screenFor(const Screens& screens, const Rect& frame) {
    std::optional<ScreenInfo> best;
    double bestArea = 0;
    for (const auto& s : screens.screens()) {
        const Rect common = s.frame.intersected(frame);
        const double area = common.width * common.height;
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

} // namespace quorvane
