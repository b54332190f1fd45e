#pragma once

#include "platform/UniqueFd.h"

#include <QString>

namespace quorvane {

// The file a download is written to before it is verified: a hidden name in the models
// folder that no model file has, created exclusively and held under an exclusive lock for
// as long as this object lives, so another copy of the program never takes it for a leftover.
// Removed with the object unless it was moved into place.
class PartialDownloadFile {
public:
    // Every name this class makes starts with this.
    static constexpr char namePrefix[] = ".quorvane-download-";

    // Creates the file in `folder`; on failure isOpen() is false and error() says why.
    explicit PartialDownloadFile(const QString& folder);
    // Removes the file unless moveTo() succeeded.
    ~PartialDownloadFile();
    PartialDownloadFile(const PartialDownloadFile&) = delete;
    PartialDownloadFile& operator=(const PartialDownloadFile&) = delete;

    bool isOpen() const { return fd_.get() >= 0; }
    int fd() const { return fd_.get(); }
    const QString& path() const { return path_; }
    const QString& error() const { return error_; }

    // Renames the file to `destination` in one step, replacing what is there. False with the
    // system's reason in `error`; the file is then still ours and removed with the object.
    bool moveTo(const QString& destination, QString* error);

    // Removes the partial files, partial folders (PartialDownloadFolder) and download locks
    // (ModelDownloadLock) in `folder` that no running download holds: what a killed or
    // crashed run left. Links are never followed. Returns how many were removed.
    static int removeLeftovers(const QString& folder);

private:
    UniqueFd fd_;
    QString path_;
    QString error_;
    bool committed_ = false;
};

} // namespace quorvane
