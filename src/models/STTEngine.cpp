/*
 * Maps each STTEngine case to its stored name and back, both by a linear scan of one table, so a
 * new case needs a new row. rawValue gives an empty string for a value missing from the table.
 */
#include "models/STTEngine.h"

#include <array>
#include <utility>

namespace quorvane {
namespace {

constexpr std::array<std::pair<STTEngine, const char*>, 4> kRawValues{{
    {STTEngine::appleSpeech, "appleSpeech"},
    {STTEngine::whisperCpp, "whisperCpp"},
    {STTEngine::parakeetCLI, "parakeetCLI"},
    {STTEngine::voxtralMLX, "voxtralMLX"},
}};

} // namespace

QString rawValue(STTEngine engine) {
    for (const auto& [e, raw] : kRawValues)
        if (e == engine)
            return QString::fromLatin1(raw);
    return {};
}

std::optional<STTEngine> sttEngineFromRawValue(const QString& raw) {
    for (const auto& [e, name] : kRawValues)
        if (raw == QLatin1String(name))
            return e;
    return std::nullopt;
}

} // namespace quorvane
