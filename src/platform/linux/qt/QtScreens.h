#pragma once

#include "platform/Screens.h"

namespace quorvane {

// Screens from Qt's screen list and cursor, converted to the program's space.
// Needs a QGuiApplication.
class QtScreens final : public Screens {
public:
    std::vector<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
    Point mouseLocation() const override;
};

} // namespace quorvane
