#pragma once
#include <QString>
#include <optional>
namespace quorvane {
class STTModel;
// The outcome of a local transcription or self-test: the text, or the message shown to the user.
struct LocalTranscriptionResult { std::optional<QString> text; std::optional<QString> errorMessage; };
// Runs local transcriptions; blocking, callable from any thread.
class LocalTranscription {
public:
    virtual ~LocalTranscription() = default;
    virtual LocalTranscriptionResult transcribeRecording(const QString& recordingPath, const STTModel& model) = 0;
    virtual LocalTranscriptionResult runSelfTest(const STTModel& model) = 0;
};
}
