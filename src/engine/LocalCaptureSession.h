#pragma once

#include "engine/RecordingFile.h"
#include "models/STTModel.h"
#include "platform/AudioEngine.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvane {

class MainQueue;

// One local recording: the microphone is written to a private file that a local runtime
// transcribes after the stop. Lives on the main thread; only the tap runs on the audio
// thread. Destroying the session closes and deletes a recording it still holds.
class LocalCaptureSession final : public std::enable_shared_from_this<LocalCaptureSession> {
public:
    // What the recording left when it was finished.
    struct Finished {
        std::optional<QString> path;       // the closed recording, now the caller's to delete
        std::optional<QString> writeError; // the first failed write; the file is deleted
    };

    // onWriteFailure runs on the main thread with the reason of the first failed write,
    // unless the session was finished or released first.
    static std::shared_ptr<LocalCaptureSession>
    create(MainQueue& mainQueue, STTModel model,
           std::function<void(const QString& reason)> onWriteFailure);
    ~LocalCaptureSession();

    // Creates the recording for audio of `format` in directory; false with the reason.
    bool open(const QString& directory, const AudioFormat& format, QString* error);
    // Writes every buffer to the recording; runs on the audio thread.
    AudioEngine::Tap tap() const;
    // Closes the recording; call once the tap no longer runs.
    Finished finish();
    const STTModel& model() const { return model_; }

private:
    LocalCaptureSession(MainQueue& mainQueue, STTModel model,
                        std::function<void(const QString&)> onWriteFailure);

    // What the audio thread shares with the main thread.
    struct Recording {
        std::mutex lock;
        // Guarded by lock.
        std::unique_ptr<RecordingFile> file;
        std::optional<QString> path;
        std::optional<QString> writeError;
    };

    MainQueue& mainQueue_;
    const STTModel model_;
    const std::function<void(const QString&)> onWriteFailure_;
    const std::shared_ptr<Recording> recording_ = std::make_shared<Recording>();
};

} // namespace quorvane
