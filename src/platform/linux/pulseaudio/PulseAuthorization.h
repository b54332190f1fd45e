#pragma once

#include "platform/Authorization.h"

#include <QString>
#include <memory>

namespace quorvane {

// Linux desktop sessions have no privacy permissions for the microphone or for speech
// recognition. The microphone counts as authorized while the sound server has an input
// device (a source that is not the monitor of an output), and as unknown (unavailable,
// not refused) when it has none or cannot be reached. That answer is kept current off the
// main thread: a thread of its own holds a connection to the sound server, subscribed to its
// sources, reads the sources again at each change and reconnects every 2 s while the server
// is gone; asking never waits for the server. Speech recognition runs on this machine:
// it is authorized while the built-in recognizer's model files are installed, and unknown
// (unavailable) without them. Requests answer at once, on the calling thread, with the current
// status.
class PulseAuthorization final : public Authorization {
public:
    // `server` as for PulseAudioEngine; empty follows PULSE_SERVER and the user's setup.
    // `speechModelDirectory` as for PocketSphinxRecognizerFactory; empty means the installed one.
    explicit PulseAuthorization(QString server = {}, QString speechModelDirectory = {});
    // Waits for the watching thread to end (at most the connection's 2 s limit).
    ~PulseAuthorization() override;
    PulseAuthorization(const PulseAuthorization&) = delete;
    PulseAuthorization& operator=(const PulseAuthorization&) = delete;

    // The watching thread's last reading; only the first call waits for one (at most 2 s).
    AuthorizationStatus microphoneStatus() const override;
    void requestMicrophoneAccess(std::function<void(bool granted)> answer) override;
    AuthorizationStatus speechRecognitionStatus() const override;
    void requestSpeechRecognitionAuthorization(
        std::function<void(AuthorizationStatus status)> answer) override;

private:
    class SourceWatch;
    std::unique_ptr<SourceWatch> watch_;
    QString speechModelDirectory_;
};

} // namespace quorvane
