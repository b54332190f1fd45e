#pragma once

#include "platform/ProcessRunner.h"

#include <QString>
#include <optional>
#include <vector>

namespace quorvane {

// whisper.cpp run in this process. Keeps the model it last ran loaded, so the next
// dictation with it starts at once, and releases it when it has been idle for a while.
// Callable from any thread; runs may overlap.
class InProcessWhisper {
public:
    virtual ~InProcessWhisper() = default;

    // Transcribes 16 kHz mono samples with the model file at modelPath and returns the
    // text, trimmed. language is a code like "en"; absent, whisper tells the language
    // itself. prompt, when not empty, is the decoder's initial prompt (the user's own words,
    // spelled their way). Loads the model unless that file, unchanged, is loaded. Throws
    // TranscriptionError with the message for the user (a damaged model file, a failed
    // run, or the cancellation message once `cancellation` is cancelled, which ends the
    // loading or the run at once).
    virtual QString transcribe(const QString& modelPath, const std::optional<QString>& language,
                               const std::vector<float>& samples,
                               const ProcessCancellation* cancellation, const QString& prompt) = 0;
    // Releases the loaded model now (another model was chosen); a run still using it keeps
    // it until that run ends. Never fails.
    virtual void releaseModel() = 0;
    // The file of the loaded model, or empty when none is loaded.
    virtual QString loadedModelPath() const = 0;
};

} // namespace quorvane
