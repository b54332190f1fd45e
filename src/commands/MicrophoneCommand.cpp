/*
 * Runs the two microphone subcommands: listing the sound server's inputs with the chosen one
 * marked, and choosing an input, either through the running instance or, when none answers,
 * directly in the settings through MicrophoneChoice.
 */
#include "commands/MicrophoneCommand.h"

#include "commands/RemoteCommand.h"
#include "commands/TerminalText.h"
#include "engine/MicrophoneChoice.h"
#include "platform/AudioEngine.h"
#include "platform/InstanceChannel.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

namespace quorvane {

int runMicrophonesCommand(Platform& platform, QTextStream& out, QTextStream& err) {
    QString why;
    // Absent when the server cannot be asked; why then holds the reason.
    std::optional<AudioEngineFactory::Inputs> inputs = platform.audioEngines->inputs(&why);
    if (!inputs) {
        err << "Cannot reach the sound server: " << TerminalText::printable(why) << "\n";
        return 1;
    }
    if (inputs->inputs.empty()) {
        err << "The sound server has no microphone.\n";
        return 1;
    }
    // Names and descriptions come from the sound server: shown, never obeyed by the terminal.
    for (AudioInput& input : inputs->inputs) {
        // Which input is the default is decided on the raw names; defaultName is then set to the
        // escaped form so the listing can still match it against the escaped names.
        const bool isDefault = input.name == inputs->defaultName;
        input.name = TerminalText::printable(input.name);
        input.description = TerminalText::printable(input.description);
        if (isDefault)
            inputs->defaultName = input.name;
    }
    // The chosen name is escaped as well, so it compares equal to the escaped names in the
    // listing.
    const QString chosen =
        TerminalText::printable(MicrophoneChoice::chosenInput(*platform.userDefaults));
    out << MicrophoneChoice::listing(*inputs, chosen);
    // An empty choice means the default input. A chosen input the server does not list only gives
    // a warning, and the status stays 0.
    if (!chosen.isEmpty() && !MicrophoneChoice::inputNamed(*inputs, chosen))
        err << "The chosen microphone " << chosen
            << " is not connected; dictation records from the default input.\n";
    return 0;
}

int runMicrophoneCommand(Platform& platform, InstanceChannel* channel, const QString& name,
                         QTextStream& out, QTextStream& err) {
    // A running program makes the choice itself, so its windows follow.
    if (const std::optional<int> status =
            RemoteCommand::runIfRunning(channel, QStringLiteral("microphone ") + name, out, err))
        return *status;
    // Reached only when no instance answered (or there is no channel); the outcome's message goes
    // to out on success and to err on failure.
    const MicrophoneChoice::Outcome outcome =
        MicrophoneChoice::choose(*platform.userDefaults, *platform.audioEngines, name);
    (outcome.chosen ? out : err) << TerminalText::printable(outcome.message) << "\n";
    return outcome.chosen ? 0 : 1;
}

} // namespace quorvane
