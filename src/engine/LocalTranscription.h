#pragma once

#include "models/STTModel.h"
#include "platform/ProcessRunner.h"

#include <QString>
#include <optional>

namespace quorvane {

// The outcome of a blocking local run: the text, or the message shown to the user.
struct LocalTranscriptionResult {
    std::optional<QString> text;
    std::optional<QString> errorMessage;
};

// Turns a finished recording into text with a local runtime, and runs a model's
// self-test. Every member blocks and is callable from any thread.
class LocalTranscription {
public:
    virtual ~LocalTranscription() = default;

    // Transcribes the recording at recordingPath with model and deletes the recording
    // whatever the outcome; never throws (failures come back as errorMessage). Once
    // `cancellation` is cancelled the runtime is ended and no temporary file is kept.
    virtual LocalTranscriptionResult
    transcribeRecording(const QString& recordingPath, const STTModel& model,
                        const ProcessCancellation* cancellation = nullptr) = 0;
    // Runs the local self-test of model; text is the complete success sentence; never
    // throws. Leaves no temporary file behind; `cancellation` as above.
    virtual LocalTranscriptionResult
    runSelfTest(const STTModel& model, const ProcessCancellation* cancellation = nullptr) = 0;
};

} // namespace quorvane
