/*
 * Stores and reports which sound-server input recordings use. The choice is saved under a single
 * key, and an empty or absent value means the server's default input. choose checks a requested
 * name against the server's current inputs before saving it, and listing marks the input that
 * recordings will actually use.
 */
#include "engine/MicrophoneChoice.h"

#include "platform/UserDefaults.h"

namespace quorvane::MicrophoneChoice {
namespace {

const QString kKey = QStringLiteral("microphone");

} // namespace

QString chosenInput(const UserDefaults& defaults) {
    // A missing key reads as an empty string, which means the default input.
    return defaults.stringForKey(kKey).value_or(QString());
}

bool setChosenInput(UserDefaults& defaults, const QString& name) {
    if (name.isEmpty()) {
        defaults.remove(kKey);
        // Success is judged by reading the key back and finding it gone.
        return !defaults.stringForKey(kKey).has_value();
    }
    return defaults.setString(kKey, name);
}

QString fallbackMessage(const AudioInput& used) {
    // Falls back to the raw name when the server gives no description.
    return QStringLiteral("Chosen microphone not found. Using ") +
           (used.description.isEmpty() ? used.name : used.description) + QLatin1Char('.');
}

std::optional<AudioInput> inputNamed(const AudioEngineFactory::Inputs& inputs,
                                     const QString& name) {
    // Returns the first input whose name matches exactly.
    for (const AudioInput& input : inputs.inputs)
        if (input.name == name)
            return input;
    return std::nullopt;
}

Outcome choose(UserDefaults& defaults, AudioEngineFactory& engines, const QString& name) {
    QString why;
    const std::optional<AudioEngineFactory::Inputs> inputs = engines.inputs(&why);
    if (!inputs)
        return {false, QStringLiteral("Cannot reach the sound server: ") + why};
    // The literal "default" is mapped to the server's current default name. Storing an empty value
    // lets later changes of the server default take effect.
    const bool toDefault = name == QLatin1String("default");
    const std::optional<AudioInput> input =
        inputNamed(*inputs, toDefault ? inputs->defaultName : name);
    if (!toDefault && !input)
        return {false, QStringLiteral("Unknown microphone: ") + name.left(200)};
    if (!setChosenInput(defaults, toDefault ? QString() : name))
        return {false, QStringLiteral("The microphone choice could not be saved.")};
    if (toDefault)
        return {true, QStringLiteral("Microphone: the default input") +
                          (input ? QStringLiteral(" (") + input->description + QLatin1Char(')')
                                 : QString())};
    return {true, QStringLiteral("Microphone: ") + input->description};
}

QString listing(const AudioEngineFactory::Inputs& inputs, const QString& chosen) {
    // An empty or vanished choice marks the server default, the input that recordings will use.
    const QString used = inputNamed(inputs, chosen) ? chosen : inputs.defaultName;
    QString out;
    for (const AudioInput& input : inputs.inputs)
        out += (input.name == used ? QStringLiteral("* ") : QStringLiteral("  ")) + input.name +
               QLatin1Char('\t') + input.description +
               (input.name == inputs.defaultName ? QStringLiteral(" (default)") : QString()) +
               QLatin1Char('\n');
    return out;
}

} // namespace quorvane::MicrophoneChoice
