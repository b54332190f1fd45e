#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace quorvane {

class Authorization;
class MainQueue;

// What a recording or a test of a model needs the user to have allowed.
enum class AccessNeeded { microphone, microphoneAndSpeech };

// Checks the permissions `needed`, asking the user where nothing was decided yet.
// `done` runs exactly once on the main queue (at once when nothing had to be asked) with
// the message that refuses the request, or nothing when access is granted. After the
// speech answer both permissions are looked at once more. After an answer, nothing more
// is asked and `done` does not run unless `wanted` still holds.
void checkAccess(Authorization& authorization, MainQueue& mainQueue, AccessNeeded needed,
                 const std::function<bool()>& wanted,
                 const std::function<void(const std::optional<QString>& refusal)>& done);

} // namespace quorvane
