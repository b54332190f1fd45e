/*
 * Maps a stored model id to a catalog entry, falling back to a default when nothing usable is
 * stored.
 */
#include "models/ModelPreferences.h"

#include "models/ModelCatalog.h"
#include "platform/UserDefaults.h"

namespace quorvane::ModelPreferences {
namespace {

// Two retired ids map to their catalog successors so that an old stored id still resolves; any
// other id passes through unchanged.
QString translateLegacy(const QString& id) {
    if (id == QLatin1String("whisper-large-v3-turbo-q8"))
        return QStringLiteral("whisper-large-v3-turbo-q5");
    if (id == QLatin1String("parakeet-tdt-0.6b-v3"))
        return QStringLiteral("parakeet-tdt-0.6b-v3-int8");
    return id;
}

} // namespace

std::optional<STTModel> modelFor(const QString& id) {
    const QString wanted = translateLegacy(id);
    for (const STTModel& m : availableModels())
        if (m.id() == wanted)
            return m;
    return std::nullopt;
}

STTModel defaultModel() {
    // If the default id is missing from the catalog, the first catalog entry is used.
    return modelFor(QString::fromLatin1(defaultModelID)).value_or(availableModels().first());
}

STTModel selectedModel(const UserDefaults& defaults) {
    // A missing key and an id the catalog no longer has both fall back to the default.
    if (const auto stored = defaults.stringForKey(QString::fromLatin1(selectedModelKey)))
        if (auto model = modelFor(*stored))
            return *model;
    return defaultModel();
}

bool setSelectedModel(UserDefaults& defaults, const STTModel& model) {
    return defaults.setString(QString::fromLatin1(selectedModelKey), model.id());
}

void modifySelectedModel(UserDefaults& defaults, const std::function<void(STTModel&)>& change) {
    // Read, change, write: what is stored is the id the model has after change runs.
    STTModel model = selectedModel(defaults);
    change(model);
    setSelectedModel(defaults, model);
}

} // namespace quorvane::ModelPreferences
