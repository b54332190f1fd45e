#pragma once

#include "platform/UniqueFd.h"

#include <QString>

namespace quorvane {

// One download of a model at a time, across every copy of the program: an exclusive flock
// on ".quorvane-download-NAME.lock" in the models folder, NAME being the model's file or
// folder name there. The holder removes the file when it lets go; a file a killed run left
// is taken over (and swept by PartialDownloadFile::removeLeftovers).
class ModelDownloadLock {
public:
    enum class State {
        held,   // this object holds the lock
        busy,   // another download of the model holds it
        failed, // the file could not be made or locked; error() says why
    };

    ModelDownloadLock(const QString& folder, const QString& modelName);
    // Removes the file and lets go of the lock.
    ~ModelDownloadLock();
    ModelDownloadLock(const ModelDownloadLock&) = delete;
    ModelDownloadLock& operator=(const ModelDownloadLock&) = delete;

    State state() const { return state_; }
    // For failed: "Cannot lock PATH: " and the system's reason.
    const QString& error() const { return error_; }
    const QString& path() const { return path_; }

    // ".quorvane-download-NAME.lock"
    static QString fileName(const QString& modelName);

private:
    UniqueFd fd_;
    QString path_;
    QString error_;
    State state_ = State::failed;
};

} // namespace quorvane
