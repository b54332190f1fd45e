// The dictation rows of the Preferences window: how the hotkey acts and the microphone.
#include "app/AppDelegate.h"

#include "engine/MicrophoneChoice.h"
#include "mainwindow/MainWindowController.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "platform/AudioEngine.h"
#include "platform/KeyEvents.h"
#include "preferences/DictationKeysChoice.h"
#include "preferences/MicrophoneList.h"
#include "preferences/PreferencesWindowController.h"

#include <QPointer>

namespace quorvane {

// Builds the Dictation section of Preferences: a row for how the hotkey acts and a row for the
// microphone. It also gives the main window a check for whether the chosen microphone is missing.
// Every callback handed out captures a lifetime watch, so it does nothing once the delegate is
// gone.
void AppDelegate::addDictationPreferences() {
    const QString section = QStringLiteral("Dictation");
    const Lifetime::Watch alive = lifetime_.watch();

    QString detail;
    // The detail text is chosen in this order: no hold-to-talk at all, then hold-to-talk where the
    // program may not filter and post keys itself, and otherwise the program's own hold keys.
    if (!holdToTalkAvailable())
        detail = QStringLiteral("GNOME's custom shortcuts report no key release, so here the "
                                "shortcut starts and stops dictation with each press.");
    else if (!s_.keyEvents.mayFilterAndPostKeys())
        detail = QStringLiteral("Your compositor's key bindings run Quorvane: to hold, bind the "
                                "key's press to \u201cquorvane start\u201d and its release to "
                                "\u201cquorvane stop\u201d (quorvane setup-shortcuts prints the "
                                "lines).");
    else
        detail = QStringLiteral("Hold to talk: hold Super+Space or Ctrl+Shift+Space while you "
                                "speak; the text is pasted when you let go. A tap shorter than "
                                "0.3 s does nothing.");
    // The choice opens on the current mode and is told whether holding is possible here.
    auto* keys = new DictationKeysChoice(holdToTalk(), holdToTalkAvailable());
    keys->onChange = [alive, this](bool hold) {
        if (alive.alive())
            setHoldToTalk(hold);
    };
    preferences_->addRow(section, QStringLiteral("Dictation hotkey"), detail, keys);

    UserDefaults& defaults = s_.userDefaults;
    AudioEngineFactory& engines = s_.audioEngines;
    // The list asks through these lambdas on each load. They capture defaults and engines by
    // reference, so both services must outlive the list.
    auto* microphones = new MicrophoneList(
        [&engines] {
            QString ignored; // a server that cannot be asked leaves only the default input
            return engines.inputs(&ignored);
        },
        [&defaults] { return MicrophoneChoice::chosenInput(defaults); });
    // The QPointer turns null once the list is destroyed, so a callback that outlives the row
    // skips the reload.
    QPointer<MicrophoneList> list(microphones);
    microphones->onChoose = [alive, this, list](const QString& name) {
        if (!alive.alive())
            return;
        // A refused choice puts its message on the pill. The list reloads either way, so it shows
        // the input actually in force.
        const MicrophoneChoice::Outcome outcome = chooseMicrophone(name);
        if (!outcome.chosen)
            pillController_->showNotice(outcome.message);
        if (list)
            list->reload();
    };
    // This lets a microphone chosen somewhere else refresh the list too.
    onMicrophoneChosen = [list] {
        if (list)
            list->reload();
    };
    preferences_->addRow(section, QStringLiteral("Microphone"),
                         QStringLiteral("Dictation records from this input. When it is not "
                                        "connected, the default input records and the pill "
                                        "says so."),
                         microphones);

    // The main window's Microphone row reads the chosen input.
    mainWindow_->chosenMicrophoneMissing = [&defaults, &engines] {
        const QString chosen = MicrophoneChoice::chosenInput(defaults);
        // With no input chosen the default input records, so nothing is missing.
        if (chosen.isEmpty())
            return false;
        QString ignored;
        const std::optional<AudioEngineFactory::Inputs> inputs = engines.inputs(&ignored);
        // Missing when the inputs cannot be listed or none has the chosen name. For example,
        // chosen "USB Mic" with inputs ["Built-in"] gives true.
        return !inputs || !MicrophoneChoice::inputNamed(*inputs, chosen);
    };
}

} // namespace quorvane
