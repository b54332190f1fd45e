#pragma once

#include <QString>
#include <optional>

namespace quorvane {

// How a speech model is run.
enum class STTEngine {
    appleSpeech, // the built-in live recognizer, fed while recording
    whisperCpp,  // whisper.cpp's command-line program, after recording
    parakeetCLI, // the Parakeet command-line program, after recording
    voxtralMLX,  // voxmlx, after recording
};

// The raw value: the case name, e.g. "whisperCpp".
QString rawValue(STTEngine engine);
// The engine whose raw value is exactly `raw` (case-sensitive); absent otherwise.
std::optional<STTEngine> sttEngineFromRawValue(const QString& raw);

} // namespace quorvane
