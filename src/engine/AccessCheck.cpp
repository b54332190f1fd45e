#include "engine/AccessCheck.h"

#include "platform/Authorization.h"
#include "platform/MainQueue.h"

namespace quorvane {
namespace {

using Done = std::function<void(const std::optional<QString>&)>;
using Wanted = std::function<bool()>;

QString microphoneAccessRequired() {
    return QStringLiteral("Microphone access is required for dictation.");
}
QString microphoneAccessNotGranted() {
    return QStringLiteral("Microphone access is not granted. Enable it in System Settings.");
}
QString microphoneAccessUnavailable() {
    return QStringLiteral("Microphone access is unavailable on this Mac.");
}
QString speechAccessRequired() {
    return QStringLiteral("Speech Recognition access is required for dictation.");
}
QString speechAccessNotGranted() {
    return QStringLiteral(
        "Speech Recognition access is not granted. Enable it in System Settings.");
}
QString speechAccessUnavailable() {
    return QStringLiteral("Speech Recognition is unavailable on this Mac.");
}

void checkSpeech(Authorization& authorization, MainQueue& queue, Wanted wanted, Done done) {
    switch (authorization.speechRecognitionStatus()) {
    case AuthorizationStatus::authorized:
        done(std::nullopt);
        return;
    case AuthorizationStatus::notDetermined:
        authorization.requestSpeechRecognitionAuthorization(
            [&authorization, &queue, wanted, done](AuthorizationStatus status) {
                queue.post([&authorization, &queue, wanted, done, status] {
                    if (!wanted())
                        return;
                    if (status != AuthorizationStatus::authorized)
                        done(speechAccessRequired());
                    else // both answers were given: look at both permissions once more
                        checkAccess(authorization, queue, AccessNeeded::microphoneAndSpeech, wanted,
                                    done);
                });
            });
        return;
    case AuthorizationStatus::denied:
    case AuthorizationStatus::restricted:
        done(speechAccessNotGranted());
        return;
    case AuthorizationStatus::unknown:
        break;
    }
    done(speechAccessUnavailable());
}

} // namespace

void checkAccess(Authorization& authorization, MainQueue& queue, AccessNeeded needed, Wanted wanted,
                 Done done) {
    auto afterMicrophone = [&authorization, &queue, needed, wanted, done] {
        if (needed == AccessNeeded::microphoneAndSpeech)
            checkSpeech(authorization, queue, wanted, done);
        else
            done(std::nullopt);
    };
    switch (authorization.microphoneStatus()) {
    case AuthorizationStatus::authorized:
        afterMicrophone();
        return;
    case AuthorizationStatus::notDetermined:
        authorization.requestMicrophoneAccess(
            [&queue, wanted, done, afterMicrophone](bool granted) {
                queue.post([wanted, done, afterMicrophone, granted] {
                    if (!wanted())
                        return;
                    if (granted)
                        afterMicrophone();
                    else
                        done(microphoneAccessRequired());
                });
            });
        return;
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied:
        done(microphoneAccessNotGranted());
        return;
    case AuthorizationStatus::unknown:
        break;
    }
    done(microphoneAccessUnavailable());
}

} // namespace quorvane
