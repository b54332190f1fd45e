#pragma once

namespace quorvane {

// Seconds since 2001-01-01 00:00:00 UTC; 978307200 seconds after the Unix epoch.
inline constexpr double kReferenceDateUnixOffset = 978307200.0;

// Wall-clock time.
class Clock {
public:
    virtual ~Clock() = default;
    // Current time as seconds since 2001-01-01 UTC; never fails.
    virtual double now() const = 0;
};

} // namespace quorvane
