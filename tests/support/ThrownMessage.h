#pragma once

#include "engine/TranscriptionError.h"

#include <QString>

namespace quorvane::test {

// Runs `step` and returns the TranscriptionError's message, or "<no error>".
template <typename Step> QString thrownMessage(Step&& step) {
    try {
        step();
    } catch (const TranscriptionError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace quorvane::test
