#pragma once

#include "platform/AudioEngine.h"

#include <QComboBox>
#include <functional>
#include <optional>

namespace quorvane {

// The Preferences window's microphone pop-up: "Default input" and the sound server's inputs by
// their descriptions (the server's names as tool tips), the chosen one selected; a chosen input
// that is not connected stays in the list, marked so. The list is read again each time it opens,
// so a headset plugged in meanwhile is there. A choice goes to onChoose: the input's name, or
// "default".
class MicrophoneList : public QComboBox {
    Q_OBJECT
public:
    // readInputs asks the sound server (absent when it cannot be asked); readChosen gives the
    // stored choice (empty for the default input).
    MicrophoneList(std::function<std::optional<AudioEngineFactory::Inputs>()> readInputs,
                   std::function<QString()> readChosen, QWidget* parent = nullptr);

    std::function<void(const QString& nameOrDefault)> onChoose;

    // Reads the inputs and the choice again.
    void reload();
    void showPopup() override;

private:
    std::function<std::optional<AudioEngineFactory::Inputs>()> readInputs_;
    std::function<QString()> readChosen_;
};

} // namespace quorvane
