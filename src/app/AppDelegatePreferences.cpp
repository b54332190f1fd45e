// The Preferences window and the text shaping it sets: made at launch, its rows added by
// the features that own them.
#include "app/AppDelegate.h"

#include "engine/LocalTranscriber.h"
#include "engine/TranscriptionEngine.h"
#include "input/PasteKeystroke.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesWindowController.h"
#include "preferences/TextShapingSettings.h"
#include "preferences/UserWordsEditor.h"
#include "preferences/UserWordsFile.h"

namespace quorvane {

// Made once at launch. A words file set earlier is kept, and one is created only when none exists.
// The Dictation rows are added first, then the Text switches, then Your Words.
void AppDelegate::setupPreferences() {
    preferences_ = std::make_unique<PreferencesWindowController>(
        PreferencesWindowController::Services{s_.workspace, s_.screens});
    if (!userWords_)
        userWords_ = std::make_unique<UserWordsFile>(s_.paths.configurationDirectory());
    addDictationPreferences();

    // Each switch writes its key at once; the next dictation reads it.
    UserDefaults& defaults = s_.userDefaults;
    // The switches start from the values stored now.
    const TextShapingSettings settings = TextShapingSettings::read(defaults);
    // store(key) gives a setter bound to one key. It captures defaults by reference, which must
    // outlive the window.
    const auto store = [&defaults](const QString& key) {
        return [&defaults, key](bool on) { defaults.setBool(key, on); };
    };
    const QString text = QStringLiteral("Text");
    preferences_->addSwitchRow(
        text, QStringLiteral("Punctuation and capitals for Built-in Speech"),
        QStringLiteral("Say \u201ccomma\u201d, \u201cperiod\u201d, \u201cquestion mark\u201d, "
                       "\u201cnew line\u201d and more; sentences and \u201cI\u201d start with a "
                       "capital."),
        settings.builtIn, store(TextShapingSettings::builtInKey));
    preferences_->addSwitchRow(
        text, QStringLiteral("Spoken punctuation for downloaded models"),
        QStringLiteral("Whisper, Parakeet and Voxtral punctuate by themselves. Turn this on to "
                       "write the spoken forms for them too."),
        settings.punctuatingModels, store(TextShapingSettings::punctuatingModelsKey));
    preferences_->addSwitchRow(
        text, QStringLiteral("Line breaks in terminals become spaces"),
        QStringLiteral("A line break pasted into a terminal would run the command."),
        settings.terminalLineBreaksAsSpaces, store(TextShapingSettings::terminalLineBreaksKey));

    // The editor works on the same words file that shapedText and refreshUserWords read.
    auto* editor = new UserWordsEditor(*userWords_, s_.workspace);
    preferences_->addWideRow(
        QStringLiteral("Your Words"), QStringLiteral("Replacements"),
        QStringLiteral("What the recognizer hears, and what to write instead: whole words in "
                       "any case, written as you type them. For every model."),
        editor);
    // Reloading on each show brings in edits made to the file since the editor last read it.
    preferences_->onWillShow = [editor] { editor->reloadIfChanged(); };
}

void AppDelegate::showPreferences() {
    if (preferences_)
        preferences_->show();
}

// Rereads the words file and, when a local transcriber exists, hands it the words' initial prompt.
// Called when a recording starts and each time text is shaped.
void AppDelegate::refreshUserWords() {
    if (!userWords_)
        return;
    userWords_->refresh();
    if (localTranscriber_)
        localTranscriber_->setInitialPrompt(userWords_->list().initialPrompt());
}

QString AppDelegate::shapedText(const QString& heard) {
    // Without a words file the heard text passes through unchanged.
    if (!userWords_)
        return heard;
    refreshUserWords(); // edits made in a text editor count from the next words on
    const TextShapingSettings settings = TextShapingSettings::read(s_.userDefaults);
    // Every model except Apple speech counts as punctuating on its own. That flag picks which
    // spoken-form setting applies, so the same settings can give different output per model.
    const bool punctuates = !transcriptionEngine_->currentModel().isAppleSpeech();
    return userWords_->shaper().shape(heard, settings.spokenFormsFor(punctuates));
}

// Runs on already shaped text in handleFinalResult, just before injection.
QString AppDelegate::textToPaste(const QString& shaped) const {
    const TextShapingSettings settings = TextShapingSettings::read(s_.userDefaults);
    // Line breaks become spaces only when the switch is on and the target app's paste keystroke is
    // the terminals' kind. Otherwise the shaped text is pasted as it is.
    if (settings.terminalLineBreaksAsSpaces &&
        PasteKeystroke::forApplication(targetApp_).isTerminals())
        return text::TextShaper::lineBreaksAsSpaces(shaped);
    return shaped;
}

} // namespace quorvane
