#include "platform/linux/PulseAuthorization.h"

#include "platform/linux/PulseConnection.h"

#include <algorithm>

namespace quorvane {

AuthorizationStatus PulseAuthorization::microphoneStatus() const {
    PulseConnection connection(server_, "Quorvane permission check", 2000);
    const std::vector<PulseSource> sources = connection.sources();
    const bool hasInput = std::any_of(sources.begin(), sources.end(),
                                      [](const PulseSource& s) { return !s.isMonitor; });
    // Nothing to capture from is not a refusal the user could lift: it is "unavailable".
    return hasInput ? AuthorizationStatus::authorized : AuthorizationStatus::unknown;
}

void PulseAuthorization::requestMicrophoneAccess(std::function<void(bool granted)> answer) {
    const bool granted = microphoneStatus() == AuthorizationStatus::authorized;
    if (answer)
        answer(granted);
}

AuthorizationStatus PulseAuthorization::speechRecognitionStatus() const {
    return AuthorizationStatus::authorized;
}

void PulseAuthorization::requestSpeechRecognitionAuthorization(
    std::function<void(AuthorizationStatus status)> answer) {
    if (answer)
        answer(speechRecognitionStatus());
}

} // namespace quorvane
