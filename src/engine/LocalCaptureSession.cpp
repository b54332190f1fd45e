/*
 * Records microphone audio to a private file for later local transcription. Opening and finishing
 * the file, as well as the audio thread's tap, work through one shared recording struct under its
 * lock. The first write failure is kept there and reported once on the main queue. finish closes
 * the file and hands its path to the caller, unless a write failed, in which case the file is
 * deleted instead.
 */
#include "engine/LocalCaptureSession.h"

#include "platform/MainQueue.h"

#include <QFile>

namespace quorvane {

std::shared_ptr<LocalCaptureSession>
LocalCaptureSession::create(MainQueue& mainQueue, STTModel model,
                            std::function<void(const QString&)> onWriteFailure) {
    return std::shared_ptr<LocalCaptureSession>(
        new LocalCaptureSession(mainQueue, std::move(model), std::move(onWriteFailure)));
}

LocalCaptureSession::LocalCaptureSession(MainQueue& mainQueue, STTModel model,
                                         std::function<void(const QString&)> onWriteFailure)
    : mainQueue_(mainQueue)
    , model_(std::move(model))
    , onWriteFailure_(std::move(onWriteFailure)) {}

// A recording that was never finished is closed under the lock and then deleted, so no partial
// file is left behind.
LocalCaptureSession::~LocalCaptureSession() {
    std::optional<QString> path;
    {
        std::lock_guard guard(recording_->lock);
        recording_->file.reset(); // closes the file
        path = std::exchange(recording_->path, std::nullopt);
    }
    if (path)
        QFile::remove(*path);
}

// Resets any earlier write error, so a new file starts without a recorded failure.
bool LocalCaptureSession::open(const QString& directory, const AudioFormat& format,
                               QString* error) {
    auto file = RecordingFile::create(directory, format, error);
    if (!file)
        return false;
    std::lock_guard guard(recording_->lock);
    recording_->path = file->path();
    recording_->file = std::move(file);
    recording_->writeError.reset();
    return true;
}

AudioEngine::Tap LocalCaptureSession::tap() const {
    std::weak_ptr<const LocalCaptureSession> weak = weak_from_this();
    MainQueue* queue = &mainQueue_;
    // The tap holds the recording struct, a weak session and a raw queue pointer. It can outlive
    // the session, and writes stop once finish has cleared the file.
    return [recording = recording_, weak, queue](const AudioBuffer& buffer) {
        QString error;
        {
            std::lock_guard guard(recording->lock);
            if (!recording->file || recording->writeError)
                return; // finished, or already failed
            if (recording->file->write(buffer, &error))
                return;
            // One report per file; later buffers are not written.
            recording->writeError = error;
        }
        // The report is posted after the lock is released and runs on the main queue only if the
        // session is still alive.
        queue->post([weak, error] {
            auto self = weak.lock();
            if (self && self->onWriteFailure_)
                self->onWriteFailure_(error);
        });
    };
}

// Once finish has run, the tap finds no file and writes nothing more. A path is returned only for
// a file without write errors, and the caller then owns that file.
LocalCaptureSession::Finished LocalCaptureSession::finish() {
    Finished finished;
    {
        std::lock_guard guard(recording_->lock);
        recording_->file.reset(); // closes and finalizes the file
        finished.path = std::exchange(recording_->path, std::nullopt);
        finished.writeError = recording_->writeError;
    }
    if (finished.writeError && finished.path) {
        QFile::remove(*finished.path);
        finished.path.reset();
    }
    return finished;
}

} // namespace quorvane
