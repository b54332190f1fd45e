/*
 * Reads the three text-shaping switches from the user defaults; a key with no stored boolean
 * leaves that switch at the struct's own default.
 */
#include "preferences/TextShapingSettings.h"

#include "platform/UserDefaults.h"

namespace quorvane {

TextShapingSettings TextShapingSettings::read(const UserDefaults& defaults) {
    TextShapingSettings s;
    s.builtIn = defaults.boolForKey(builtInKey).value_or(s.builtIn);
    s.punctuatingModels = defaults.boolForKey(punctuatingModelsKey).value_or(s.punctuatingModels);
    s.terminalLineBreaksAsSpaces =
        defaults.boolForKey(terminalLineBreaksKey).value_or(s.terminalLineBreaksAsSpaces);
    return s;
}

} // namespace quorvane
