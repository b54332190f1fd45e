#include "engine/LoadedWhisper.h"

#include "engine/TranscriptionError.h"
#include "platform/LoadedLibrary.h"
#include "platform/ProgramFiles.h"

#include <mutex>
#include <unistd.h>

namespace quorvane {
namespace {

// Loads the library on the first transcription and hands everything to its runtime. A
// library that cannot be loaded fails that transcription with the reason; the next one
// tries again.
class LoadedWhisper final : public InProcessWhisper {
public:
    LoadedWhisper(std::string library, MainQueue* mainQueue)
        : library_(std::move(library))
        , mainQueue_(mainQueue) {}

    QString transcribe(const QString& modelPath, const std::optional<QString>& language,
                       const std::vector<float>& samples, const ProcessCancellation* cancellation,
                       const QString& prompt) override {
        return load()->transcribe(modelPath, language, samples, cancellation, prompt);
    }

    void releaseModel() override {
        if (const auto runtime = loaded())
            runtime->releaseModel();
    }

    QString loadedModelPath() const override {
        const auto runtime = loaded();
        return runtime ? runtime->loadedModelPath() : QString();
    }

private:
    std::shared_ptr<InProcessWhisper> loaded() const {
        const std::lock_guard lock(mutex_);
        return runtime_;
    }

    // The runtime, loading the library when needed; throws TranscriptionError when it
    // cannot be had.
    std::shared_ptr<InProcessWhisper> load() {
        const std::lock_guard lock(mutex_);
        if (runtime_)
            return runtime_;
        LoadedLibrary library(library_.c_str()); // stays loaded: the runtime's code is in it
        using Entry = void (*)(MainQueue*, std::shared_ptr<InProcessWhisper>*);
        const auto entry = library.function<Entry>(std::string(ProgramFiles::whisperEntry).c_str());
        if (entry)
            entry(mainQueue_, &runtime_);
        if (!runtime_)
            throw TranscriptionError(QStringLiteral("The built-in whisper runtime could not be "
                                                    "loaded: %1")
                                         .arg(QString::fromStdString(library.error())));
        return runtime_;
    }

    const std::string library_;
    MainQueue* const mainQueue_;
    mutable std::mutex mutex_;
    std::shared_ptr<InProcessWhisper> runtime_; // guarded by mutex_
};

} // namespace

std::shared_ptr<InProcessWhisper> makeLoadedWhisper(const std::string& library,
                                                    MainQueue* mainQueue) {
    if (::access(library.c_str(), R_OK) != 0)
        return nullptr;
    return std::make_shared<LoadedWhisper>(library, mainQueue);
}

} // namespace quorvane
