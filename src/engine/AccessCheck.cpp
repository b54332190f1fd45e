/*
 * Checks microphone permission and, when needed, speech recognition permission, in that order,
 * asking the user where nothing was decided. Answers from the request callbacks are posted to the
 * main queue and dropped there when wanted() is false. The speech step runs only after the
 * microphone is authorized. A granted speech answer restarts checkAccess from the microphone, so
 * both statuses are read again before done.
 */
#include "engine/AccessCheck.h"

#include "engine/PermissionMessages.h"
#include "platform/Authorization.h"
#include "platform/MainQueue.h"

namespace quorvane {
namespace {

using Done = std::function<void(const std::optional<QString>&)>;
using Wanted = std::function<bool()>;

void checkSpeech(Authorization& authorization, MainQueue& queue, const Wanted& wanted,
                 const Done& done) {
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
                    // Any answer but authorized, including denied or restricted, gives
                    // speechRequired rather than speechNotGranted.
                    if (status != AuthorizationStatus::authorized)
                        done(messages::speechRequired());
                    else // both answers were given: look at both permissions once more
                        checkAccess(authorization, queue, AccessNeeded::microphoneAndSpeech, wanted,
                                    done);
                });
            });
        return;
    case AuthorizationStatus::denied:
    case AuthorizationStatus::restricted:
        done(messages::speechNotGranted());
        return;
    // unknown falls out of the switch to speechUnavailable.
    case AuthorizationStatus::unknown:
        break;
    }
    done(messages::speechUnavailable());
}

} // namespace

void checkAccess(Authorization& authorization, MainQueue& queue, AccessNeeded needed,
                 const Wanted& wanted, const Done& done) {
    // Copies needed, wanted and done so the step can still run later, from the posted microphone
    // answer.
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
                // wanted() is checked when the post runs, right before anything is done, so an
                // answer arriving after the caller gave up calls nothing.
                queue.post([wanted, done, afterMicrophone, granted] {
                    if (!wanted())
                        return;
                    if (granted)
                        afterMicrophone();
                    else
                        done(messages::microphoneRequired());
                });
            });
        return;
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied:
        done(messages::microphoneNotGranted());
        return;
    // unknown falls through to microphoneUnavailable, and the speech step is never reached.
    case AuthorizationStatus::unknown:
        break;
    }
    done(messages::microphoneUnavailable());
}

} // namespace quorvane
