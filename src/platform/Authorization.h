#pragma once

#include <functional>

namespace quorvane {

enum class AuthorizationStatus { notDetermined, restricted, denied, authorized, unknown };

// The user's permission for the microphone and for speech recognition.
class Authorization {
public:
    virtual ~Authorization() = default;

    // The microphone permission now; never fails.
    virtual AuthorizationStatus microphoneStatus() const = 0;
    // Asks the user; `answer` runs once, on any thread, with whether access was granted.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> answer) = 0;
    // The speech-recognition permission now; never fails.
    virtual AuthorizationStatus speechRecognitionStatus() const = 0;
    // Asks the user; `answer` runs once, on any thread, with the new status.
    virtual void requestSpeechRecognitionAuthorization(
        std::function<void(AuthorizationStatus status)> answer) = 0;
};

} // namespace quorvane
