#pragma once

#include "platform/SpeechRecognizer.h"

namespace quorvane {

// The built-in recognizer reports why a task ended unsuccessfully in this domain.
inline constexpr char kRecognizerErrorDomain[] = "QuorvaneRecognizer";

enum class RecognizerErrorCode : int {
    modelUnavailable = 1,   // failure: the speech model could not be loaded
    decoderFailed = 2,      // failure: the decoder rejected the audio
    audioUnconvertible = 3, // failure: the audio's format cannot be converted for the decoder
    requestUnusable = 4,    // failure: the request belongs to another recognizer or task
    noSpeech = 1110,        // benign: the audio ended without any speech in it
};

// True when an error of the built-in recognizer only means there was nothing to recognize.
inline bool isBenignRecognizerError(const RecognitionError& error) {
    return error.domain == QLatin1String(kRecognizerErrorDomain) &&
           error.code == static_cast<int>(RecognizerErrorCode::noSpeech);
}

} // namespace quorvane
