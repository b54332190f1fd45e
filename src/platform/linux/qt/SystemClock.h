#pragma once

#include "platform/Clock.h"

namespace quorvane {

// Clock on the system's real-time clock.
class SystemClock final : public Clock {
public:
    double now() const override;
};

} // namespace quorvane
