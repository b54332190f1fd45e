#pragma once

#include "platform/Screens.h"

namespace quorvane::test {

// Screens set by the test: a list of displays (the first is the main one) and
// a pointer position.
class FakeScreens final : public Screens {
public:
    FakeScreens() = default;
    explicit FakeScreens(std::vector<ScreenInfo> list)
        : list(std::move(list)) {}

    // A single screen of the given size with a 25-point bar at the top.
    static FakeScreens single(double width = 1440, double height = 900) {
        return FakeScreens(
            std::vector<ScreenInfo>{ScreenInfo{{0, 0, width, height}, {0, 0, width, height - 25}}});
    }

    std::vector<ScreenInfo> screens() const override { return list; }
    std::optional<ScreenInfo> mainScreen() const override {
        if (list.empty())
            return std::nullopt;
        return list.front();
    }
    Point mouseLocation() const override { return mouse; }

    std::vector<ScreenInfo> list;
    Point mouse;
};

} // namespace quorvane::test
