#include "app/CommandLine.h"

#include "app/LinuxPlatform.h"
#include "models/ModelCatalog.h"
#include "models/ModelPreferences.h"
#include "models/ModelStorage.h"
#include "platform/Paths.h"
#include "platform/SpeechRecognizer.h"
#include "platform/UserDefaults.h"

namespace quorvane {

CommandLine::CommandLine(Platform& platform, QTextStream& out, QTextStream& err)
    : platform_(platform)
    , out_(out)
    , err_(err) {}

bool CommandLine::isHeadlessCommand(const QString& command) {
    static const QStringList headless{QStringLiteral("models"), QStringLiteral("select"),
                                      QStringLiteral("help"), QStringLiteral("--help"),
                                      QStringLiteral("-h")};
    return headless.contains(command);
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage:\n"
        "  quorvane                      start the app; if it runs, bring it forward\n"
        "  quorvane models               the model catalog: id, status, disk size, name\n"
        "  quorvane select ID            choose the model\n");
}

int CommandLine::run(const QStringList& args) {
    const QString command = args.value(0);
    if (command == QLatin1String("models") && args.size() == 1)
        return models();
    if (command == QLatin1String("select") && args.size() == 2)
        return select(args.at(1));
    if (command == QLatin1String("help") || command == QLatin1String("--help") ||
        command == QLatin1String("-h")) {
        out_ << usage();
        return 0;
    }
    err_ << usage();
    return 2;
}

int CommandLine::models() {
    const ModelStorage storage(*platform_.paths, platform_.recognizers.get());
    for (const STTModel& m : availableModels()) {
        out_ << m.id() << '\t' << m.statusText(storage) << '\t' << m.diskSizeText(storage) << '\t'
             << m.name() << '\n';
    }
    return 0;
}

int CommandLine::select(const QString& id) {
    const auto model = ModelPreferences::modelFor(id);
    if (!model) {
        err_ << "Unknown model: " << id << "\n";
        return 1;
    }
    const ModelStorage storage(*platform_.paths, platform_.recognizers.get());
    if (!model->isAvailable(storage)) {
        // The same refusal as in the app: the status says what is missing.
        err_ << model->statusText(storage) << ": " << model->name() << "\n";
        if (!model->isRuntimeAvailable(storage) && !model->runtimeInstallHint().isEmpty())
            err_ << model->runtimeInstallHint() << "\n";
        return 1;
    }
    ModelPreferences::setSelectedModel(*platform_.userDefaults, *model);
    out_ << "Model: " << model->shortName() << "\n";
    return 0;
}

} // namespace quorvane
