/*
 * Derives both permissions from what is present: the sound server's input sources and the speech
 * model files. Each status is worked out anew on every call. The request methods only pass the
 * current status to their callback.
 */
#include "platform/linux/PulseAuthorization.h"

#include "platform/linux/PocketSphinxDecoder.h"
#include "platform/linux/PocketSphinxRecognizerFactory.h"
#include "platform/linux/PulseConnection.h"

#include <algorithm>

namespace quorvane {

// An empty model directory falls back to the installed one, the same default the recognizer
// factory uses.
PulseAuthorization::PulseAuthorization(QString server, QString speechModelDirectory)
    : server_(std::move(server))
    , speechModelDirectory_(speechModelDirectory.isEmpty()
                                ? PocketSphinxRecognizerFactory::installedModelDirectory()
                                : std::move(speechModelDirectory)) {}

AuthorizationStatus PulseAuthorization::microphoneStatus() const {
    // Opens a new connection for every check. Monitor sources do not count, so a server that has
    // only output devices gives unknown.
    PulseConnection connection(server_, "Quorvane permission check", 2000);
    const std::vector<PulseSource> sources = connection.sources();
    const bool hasInput = std::any_of(sources.begin(), sources.end(),
                                      [](const PulseSource& s) { return !s.isMonitor; });
    // Nothing to capture from is not a refusal the user could lift: it is "unavailable".
    return hasInput ? AuthorizationStatus::authorized : AuthorizationStatus::unknown;
}

void PulseAuthorization::requestMicrophoneAccess(std::function<void(bool granted)> answer) {
    // Grants exactly when the status is authorized. Unknown answers false, and nothing is shown to
    // the user.
    const bool granted = microphoneStatus() == AuthorizationStatus::authorized;
    if (answer)
        answer(granted);
}

AuthorizationStatus PulseAuthorization::speechRecognitionStatus() const {
    // Missing model files are nothing the user could grant: "unavailable", never "denied".
    return PocketSphinxDecoder::isInstalledIn(speechModelDirectory_)
               ? AuthorizationStatus::authorized
               : AuthorizationStatus::unknown;
}

void PulseAuthorization::requestSpeechRecognitionAuthorization(
    std::function<void(AuthorizationStatus status)> answer) {
    if (answer)
        answer(speechRecognitionStatus());
}

} // namespace quorvane
