#pragma once

#include "platform/KeyEvents.h"
#include "platform/Pasteboard.h"
#include "platform/SpeechRecognizer.h"

#include <QString>
#include <functional>

namespace quorvane {

// With QUORVANE_TRACE set, the services a dictation goes through announce its stages
// through `trace` (TracingAudioEngines does the microphone's): every hotkey the filter sees
// ("hotkey-key-event"), the recognizer's final text ("recognizer-final-text"), the paste
// taking the clipboard's old text ("paste-scheduled"), writing the text ("clipboard-written")
// and the paste key ("paste-key-posted"). bench/app_latency.sh reads them.
using Trace = std::function<void(const QString& event)>;

class TracingKeyEvents final : public KeyEvents {
public:
    TracingKeyEvents(KeyEvents& inner, Trace trace);
    HotkeyRoute hotkeyRoute() const override { return inner_.hotkeyRoute(); }
    bool mayFilterAndPostKeys() const override { return inner_.mayFilterAndPostKeys(); }
    bool mayPostKeys() const override { return inner_.mayPostKeys(); }
    void requestFilterAccess() override { inner_.requestFilterAccess(); }
    void preparePosting() override { inner_.preparePosting(); }
    FilterResult installFilter(const std::vector<NamedChord>& chords, FilterHandler onKeyDown,
                               DisabledHandler onDisabled, ReleaseHandler onReleased) override;
    std::unique_ptr<KeyMonitor> addGlobalMonitor(GlobalHandler onKeyDown) override {
        return inner_.addGlobalMonitor(std::move(onKeyDown));
    }
    std::unique_ptr<KeyMonitor> addLocalMonitor(LocalHandler onKeyDown) override {
        return inner_.addLocalMonitor(std::move(onKeyDown));
    }
    bool postKeyPair(int key, Modifiers modifiers) override;

private:
    KeyEvents& inner_;
    Trace trace_;
};

class TracingPasteboard final : public Pasteboard {
public:
    TracingPasteboard(Pasteboard& inner, Trace trace);
    std::optional<QString> string() const override;
    bool setString(const QString& text) override;
    bool setConcealedString(const QString& text) override;
    void clear() override { inner_.clear(); }
    bool writeItems(const QList<PasteboardItem>& items) override {
        return inner_.writeItems(items);
    }
    bool setPrimaryString(const QString& text) override { return inner_.setPrimaryString(text); }

private:
    Pasteboard& inner_;
    Trace trace_;
};

class TracingSpeechRecognizers final : public SpeechRecognizerFactory {
public:
    TracingSpeechRecognizers(SpeechRecognizerFactory& inner, Trace trace);
    std::shared_ptr<SpeechRecognizer> recognizerForLocale(const QString& locale) override;

private:
    SpeechRecognizerFactory& inner_;
    Trace trace_;
};

} // namespace quorvane
