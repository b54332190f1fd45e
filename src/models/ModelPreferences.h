#pragma once

#include "models/STTModel.h"

#include <functional>
#include <optional>

namespace quorvane {

class UserDefaults;

// The user's model choice, stored as the model id under "selectedSTTModelID".
namespace ModelPreferences {

inline constexpr char selectedModelKey[] = "selectedSTTModelID";
inline constexpr char defaultModelID[] = "apple-en-US-ondevice";

// The catalog record for id, after translating ids of earlier versions; absent if unknown.
std::optional<STTModel> modelFor(const QString& id);
// The default model (the catalog's first record if the default id were missing).
STTModel defaultModel();
// The stored choice, or the default model when nothing usable is stored.
STTModel selectedModel(const UserDefaults& defaults);
// Stores the model's id exactly as it is; false when it could not be saved.
bool setSelectedModel(UserDefaults& defaults, const STTModel& model);
// Reads the choice, lets `change` replace it, and stores the result.
void modifySelectedModel(UserDefaults& defaults, const std::function<void(STTModel&)>& change);

} // namespace ModelPreferences
} // namespace quorvane
