#pragma once

#include "models/STTModel.h"

#include <QString>

namespace quorvane {

class SpeechRecognizerFactory;

// Recognizes a recorded audio file with the speech recognizer of a live model, the way
// live dictation recognizes the microphone: the file is read in blocks that are fed to a
// recognition task. A task that ends by itself at a long pause is followed by a new one
// from the point where it stopped, and the texts of the tasks are joined by one space.
// Holds nothing but its reference; recognizeFile blocks and may run on any thread.
class FileRecognizer {
public:
    explicit FileRecognizer(SpeechRecognizerFactory& recognizers);

    // The text spoken in the file at path (empty when there is no speech in it), read with
    // libsndfile. Throws TranscriptionError: "Speech recognizer unavailable for <name>" when
    // no recognizer serves the model's locale, libsndfile's message when the file cannot be
    // read, "Unsupported sample rate: N Hz." outside AudioConverter's range, "Speech
    // recognition: <description>" when a task fails.
    QString recognizeFile(const QString& path, const STTModel& model);

    // Audio fed ahead of the recognizer at most, so a long file is never held in memory.
    static constexpr double leadSeconds = 5.0;
    // How long a task may take to answer once its audio has ended; then its last
    // hypothesis counts, as after a stop of live dictation.
    static constexpr double finishTimeoutSeconds = 30.0;

private:
    SpeechRecognizerFactory& recognizers_;
};

} // namespace quorvane
