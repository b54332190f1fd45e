/*
 * Lists the pill's display states and gives each a fixed lowercase name for text output.
 */
#pragma once

namespace quorvane {

// What the pill is showing.
enum class PillState { idle, recording, processing, success, error, notice };

inline const char* pillStateName(PillState state) {
    switch (state) {
    case PillState::idle:
        return "idle";
    case PillState::recording:
        return "recording";
    case PillState::processing:
        return "processing";
    case PillState::success:
        return "success";
    case PillState::error:
        return "error";
    case PillState::notice:
        return "notice";
    }
    // Reached only for a value outside the six enumerators, such as one cast from an integer.
    return "?";
}

} // namespace quorvane
