#pragma once

#include "platform/Authorization.h"

#include <QString>

namespace quorvane {

// Linux desktop sessions have no privacy permissions for the microphone or for speech
// recognition. The microphone counts as authorized while the sound server has an input
// device (a source that is not the monitor of an output), and as unknown (unavailable,
// not refused) when it has none or cannot be reached. Speech recognition runs on this machine:
// it is authorized while the built-in recognizer's model files are installed, and unknown
// (unavailable) without them. Requests answer at once, on the calling thread, with the current
// status.
class PulseAuthorization final : public Authorization {
public:
    // `server` as for PulseAudioEngine; empty follows PULSE_SERVER and the user's setup.
    // `speechModelDirectory` as for PocketSphinxRecognizerFactory; empty means the installed one.
    explicit PulseAuthorization(QString server = {}, QString speechModelDirectory = {});

    // Asks the sound server (a short blocking query).
    AuthorizationStatus microphoneStatus() const override;
    void requestMicrophoneAccess(std::function<void(bool granted)> answer) override;
    AuthorizationStatus speechRecognitionStatus() const override;
    void requestSpeechRecognitionAuthorization(
        std::function<void(AuthorizationStatus status)> answer) override;

private:
    QString server_;
    QString speechModelDirectory_;
};

} // namespace quorvane
