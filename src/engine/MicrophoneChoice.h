#pragma once

#include "platform/AudioEngine.h"

#include <QString>
#include <optional>

namespace quorvane {

class UserDefaults;

// The microphone the user chose, stored by the sound server's name for it; none chosen means
// the server's default input.
namespace MicrophoneChoice {

// The chosen input's name; empty for the default input.
QString chosenInput(const UserDefaults& defaults);
// Stores the choice (empty: the default input); false when it could not be saved.
bool setChosenInput(UserDefaults& defaults, const QString& name);

// The pill's words when the chosen input is missing and the recording uses `used` instead.
QString fallbackMessage(const AudioInput& used);

// The input of `inputs` named `name`; absent when there is none.
std::optional<AudioInput> inputNamed(const AudioEngineFactory::Inputs& inputs, const QString& name);

// What a choice made by name did.
struct Outcome {
    bool chosen = false;
    QString message; // "Microphone: ..." when chosen, else why not
};
// Chooses the input named `name`, or the default input for "default". Refused, with the
// reason, for a name the sound server does not offer as an input, when the server cannot be
// asked, or when the choice could not be saved.
Outcome choose(UserDefaults& defaults, AudioEngineFactory& engines, const QString& name);

// The lines of `quorvane microphones`: each input as "* NAME<TAB>DESCRIPTION", the one
// recordings use marked with "*", the others with a space; the default input's description
// ends in " (default)".
QString listing(const AudioEngineFactory::Inputs& inputs, const QString& chosen);

} // namespace MicrophoneChoice
} // namespace quorvane
