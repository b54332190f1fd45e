#pragma once

#include <QString>

namespace quorvane {

class UserDefaults;

// The switches of the text shaping, kept in the user defaults.
struct TextShapingSettings {
    // Spoken punctuation, layout and capitals for the built-in recognizer, which writes
    // neither marks nor capitals.
    static inline const QString builtInKey = QStringLiteral("textShapingBuiltIn");
    bool builtIn = true;
    // The same for models that punctuate by themselves (whisper, Parakeet, Voxtral).
    static inline const QString punctuatingModelsKey =
        QStringLiteral("textShapingSpokenPunctuationForPunctuatingModels");
    bool punctuatingModels = false;
    // Line breaks pasted into a terminal become spaces: a line break there runs the command.
    static inline const QString terminalLineBreaksKey =
        QStringLiteral("textShapingTerminalLineBreaksAsSpaces");
    bool terminalLineBreaksAsSpaces = true;

    // The stored switches; a missing key keeps its default.
    static TextShapingSettings read(const UserDefaults& defaults);
    // Whether the spoken forms are written for a model's text.
    bool spokenFormsFor(bool modelPunctuates) const {
        return modelPunctuates ? punctuatingModels : builtIn;
    }
};

} // namespace quorvane
