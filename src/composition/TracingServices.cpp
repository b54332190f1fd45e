/*
 * Decorators that pass each call to the wrapped service unchanged and call `trace` with an event
 * name at chosen points: non-repeat key-downs seen by the key filter, the posted paste key,
 * clipboard reads and writes, and the recognizer's final text. Recognition is reached through the
 * factory: recognizerForLocale wraps each recognizer, and that wrapper wraps the delegate of each
 * task it starts. The key, pasteboard and factory wrappers keep plain references to their inner
 * services, so those must outlive them.
 */
#include "composition/TracingServices.h"

#include <vector>

namespace quorvane {
namespace {

// Forwards to the session's delegate, announcing the final text first.
class TracingDelegate final : public RecognitionTaskDelegate {
public:
    // Holds the session's delegate weakly, so tracing never extends its life; each forwarding
    // method drops the call once it is gone.
    TracingDelegate(std::weak_ptr<RecognitionTaskDelegate> inner, Trace trace)
        : inner_(std::move(inner))
        , trace_(std::move(trace)) {}
    void speechRecognitionDidDetectSpeech(RecognitionTask* task) override {
        if (auto d = inner_.lock())
            d->speechRecognitionDidDetectSpeech(task);
    }
    void didHypothesizeTranscription(RecognitionTask* task, const QString& formatted) override {
        if (auto d = inner_.lock())
            d->didHypothesizeTranscription(task, formatted);
    }
    void didFinishRecognition(RecognitionTask* task, const QString& best) override {
        // Traced before forwarding, and even when the session's delegate has gone, so the mark
        // comes ahead of anything the delegate does with the text.
        trace_(QStringLiteral("recognizer-final-text"));
        if (auto d = inner_.lock())
            d->didFinishRecognition(task, best);
    }
    void didFinishSuccessfully(RecognitionTask* task, bool successfully) override {
        if (auto d = inner_.lock())
            d->didFinishSuccessfully(task, successfully);
    }

private:
    std::weak_ptr<RecognitionTaskDelegate> inner_;
    Trace trace_;
};

// The tasks are the recognizer's own; only their delegates are wrapped, each kept for as
// long as its task lives.
class TracingRecognizer final : public SpeechRecognizer {
public:
    TracingRecognizer(std::shared_ptr<SpeechRecognizer> inner, Trace trace)
        : inner_(std::move(inner))
        , trace_(std::move(trace)) {}
    bool supportsOnDeviceRecognition() const override {
        return inner_->supportsOnDeviceRecognition();
    }
    bool isAvailable() const override { return inner_->isAvailable(); }
    std::shared_ptr<RecognitionRequest>
    makeRequest(const RecognitionRequestOptions& options) override {
        return inner_->makeRequest(options);
    }
    std::shared_ptr<RecognitionTask>
    startTask(std::shared_ptr<RecognitionRequest> request,
              std::weak_ptr<RecognitionTaskDelegate> delegate) override {
        // Drops the wrappers of tasks that have ended; this runs only on a new start, so the list
        // holds the live tasks plus any that ended since the last one.
        std::erase_if(delegates_, [](const auto& kept) { return kept.first.expired(); });
        auto tracing = std::make_shared<TracingDelegate>(std::move(delegate), trace_);
        // The recognizer receives only a weak reference to the wrapper, so the entry added next is
        // the one thing keeping it alive for the task's lifetime.
        std::shared_ptr<RecognitionTask> task = inner_->startTask(std::move(request), tracing);
        delegates_.emplace_back(task, std::move(tracing));
        return task;
    }

private:
    std::shared_ptr<SpeechRecognizer> inner_;
    Trace trace_;
    std::vector<std::pair<std::weak_ptr<RecognitionTask>, std::shared_ptr<TracingDelegate>>>
        delegates_;
};

} // namespace

TracingKeyEvents::TracingKeyEvents(KeyEvents& inner, Trace trace)
    : inner_(inner)
    , trace_(std::move(trace)) {}

KeyEvents::FilterResult TracingKeyEvents::installFilter(const std::vector<NamedChord>& chords,
                                                        FilterHandler onKeyDown,
                                                        DisabledHandler onDisabled,
                                                        ReleaseHandler onReleased) {
    return inner_.installFilter(
        chords,
        [trace = trace_, onKeyDown = std::move(onKeyDown)](const KeyDown& key) {
            // Auto-repeats of a held key are not traced, so each press yields one mark; the
            // handler still receives every event.
            if (!key.isRepeat)
                trace(QStringLiteral("hotkey-key-event"));
            return onKeyDown(key);
        },
        std::move(onDisabled), std::move(onReleased));
}

bool TracingKeyEvents::postKeyPair(int key, Modifiers modifiers) {
    // The mark follows the post and is emitted whether or not the post succeeded.
    const bool posted = inner_.postKeyPair(key, modifiers);
    trace_(QStringLiteral("paste-key-posted"));
    return posted;
}

TracingPasteboard::TracingPasteboard(Pasteboard& inner, Trace trace)
    : inner_(inner)
    , trace_(std::move(trace)) {}

std::optional<QString> TracingPasteboard::string() const {
    // Marks the read itself, before it happens, so it is traced even when the pasteboard holds no
    // text.
    trace_(QStringLiteral("paste-scheduled"));
    return inner_.string();
}

bool TracingPasteboard::setString(const QString& text) {
    // Traced after the write, whatever it returned; setConcealedString reports the same event
    // name.
    const bool written = inner_.setString(text);
    trace_(QStringLiteral("clipboard-written"));
    return written;
}

bool TracingPasteboard::setConcealedString(const QString& text) {
    const bool written = inner_.setConcealedString(text);
    trace_(QStringLiteral("clipboard-written"));
    return written;
}

TracingSpeechRecognizers::TracingSpeechRecognizers(SpeechRecognizerFactory& inner, Trace trace)
    : inner_(inner)
    , trace_(std::move(trace)) {}

std::shared_ptr<SpeechRecognizer>
TracingSpeechRecognizers::recognizerForLocale(const QString& locale) {
    std::shared_ptr<SpeechRecognizer> recognizer = inner_.recognizerForLocale(locale);
    // A locale with no recognizer stays null rather than being wrapped.
    if (!recognizer)
        return nullptr;
    return std::make_shared<TracingRecognizer>(std::move(recognizer), trace_);
}

} // namespace quorvane
