#pragma once

#include <QString>

namespace quorvane::messages {

// Why dictation or a model test cannot use the microphone or the recognizer; the recording
// start and the model test show the same sentences.
inline QString microphoneRequired() {
    return QStringLiteral("Microphone access is required for dictation.");
}
inline QString microphoneNotGranted() {
    return QStringLiteral("Microphone access is not granted. Enable it in Settings.");
}
inline QString microphoneUnavailable() {
    return QStringLiteral("Microphone access is unavailable on this computer.");
}
inline QString speechRequired() {
    return QStringLiteral("Speech Recognition access is required for dictation.");
}
inline QString speechNotGranted() {
    return QStringLiteral("Speech Recognition access is not granted. Enable it in Settings.");
}
inline QString speechUnavailable() {
    return QStringLiteral("Speech Recognition is unavailable on this computer.");
}

} // namespace quorvane::messages
