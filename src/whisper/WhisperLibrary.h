#pragma once

#include "engine/InProcessWhisper.h"
#include "platform/MainQueue.h"

#include <memory>
#include <mutex>

struct whisper_context;
struct whisper_state;

namespace quorvane {

// whisper.cpp's library in this process (InProcessWhisper). The model is loaded by the
// first run that needs it and kept; the next run with the same, unchanged file reuses it.
// It is released when another file is asked for, when releaseModel() is called, or once
// no run has used it for idleReleaseSeconds (timed on the main queue). Before loading, the
// file's layout is checked (WhisperModelFile), because whisper.cpp's loader trusts it.
// Each run decodes on a whisper_state of its own, so runs may overlap.
class WhisperLibrary final : public InProcessWhisper,
                             public std::enable_shared_from_this<WhisperLibrary> {
public:
    // mainQueue may be null: the model then stays until released or the end.
    WhisperLibrary(MainQueue* mainQueue, double idleReleaseSeconds);
    ~WhisperLibrary() override;

    QString transcribe(const QString& modelPath, const std::optional<QString>& language,
                       const std::vector<float>& samples, const ProcessCancellation* cancellation,
                       const QString& prompt) override;
    void releaseModel() override;
    QString loadedModelPath() const override;

    // How many times a model file was loaded; for tests of the reuse.
    int loadCount() const;
    // The threads a run computes with: as whisper-cli's default, at most four.
    static int threadCount();

private:
    struct Model;
    // The loaded model for modelPath, loading it when needed; counts a run as started.
    std::shared_ptr<Model> acquire(const QString& modelPath,
                                   const ProcessCancellation* cancellation);
    // Counts a run as ended and starts the idle countdown when none is left.
    void runEnded();
    // On the main thread: (re)starts the idle countdown.
    void restartIdleTimer();
    void releaseIfIdle();

    MainQueue* mainQueue_;
    const double idleReleaseSeconds_;
    mutable std::mutex mutex_;
    std::shared_ptr<Model> model_; // guarded by mutex_
    int running_ = 0;              // guarded by mutex_
    int loads_ = 0;                // guarded by mutex_
    TimerHandle idleTimer_;        // main thread only
};

} // namespace quorvane
