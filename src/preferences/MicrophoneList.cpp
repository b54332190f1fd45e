#include "preferences/MicrophoneList.h"

#include "ui/DarkControls.h"

namespace quorvane {

MicrophoneList::MicrophoneList(
    std::function<std::optional<AudioEngineFactory::Inputs>()> readInputs,
    std::function<QString()> readChosen, QWidget* parent)
    : QComboBox(parent)
    , readInputs_(std::move(readInputs))
    , readChosen_(std::move(readChosen)) {
    setObjectName(QStringLiteral("preferences-microphone"));
    setAccessibleName(QStringLiteral("Microphone"));
    setMinimumWidth(240);
    setFixedHeight(30);
    ui::makeDarkComboBox(this, 10, 10);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        const QString name = itemData(index).toString();
        if (onChoose)
            onChoose(name.isEmpty() ? QStringLiteral("default") : name);
    });
    reload();
}

void MicrophoneList::reload() {
    const std::optional<AudioEngineFactory::Inputs> inputs =
        readInputs_ ? readInputs_() : std::nullopt;
    const QString chosen = readChosen_ ? readChosen_() : QString();
    clear();
    QString defaultLabel = QStringLiteral("Default input");
    if (inputs)
        for (const AudioInput& input : inputs->inputs)
            if (input.name == inputs->defaultName)
                defaultLabel += QStringLiteral(" (") + input.description + QLatin1Char(')');
    addItem(defaultLabel, QString());
    bool chosenListed = chosen.isEmpty();
    if (inputs) {
        for (const AudioInput& input : inputs->inputs) {
            addItem(input.description, input.name);
            setItemData(count() - 1, input.name, Qt::ToolTipRole);
            chosenListed = chosenListed || input.name == chosen;
        }
    }
    if (!chosenListed) {
        addItem(chosen + QStringLiteral(" (not connected)"), chosen);
        setItemData(count() - 1, chosen, Qt::ToolTipRole);
    }
    setCurrentIndex(std::max(0, findData(chosen)));
}

void MicrophoneList::showPopup() {
    reload();
    QComboBox::showPopup();
}

} // namespace quorvane
