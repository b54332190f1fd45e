#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

namespace quorvane {

// The folder an outside downloader fills before its model is accepted: a fresh hidden
// folder beside the model's own (".quorvane-download-XXXXXX" in the models folder), held
// under an exclusive flock for as long as this object lives, so another copy of the program
// never takes it for a leftover. Removed with the object, never following a link, unless it
// was moved into place.
class PartialDownloadFolder {
public:
    // Creates the folder in `modelsFolder`; on failure isOpen() is false and error() says why.
    explicit PartialDownloadFolder(const QString& modelsFolder);
    // Removes the folder and what is in it (links as links) unless moveTo() succeeded.
    ~PartialDownloadFolder();
    PartialDownloadFolder(const PartialDownloadFolder&) = delete;
    PartialDownloadFolder& operator=(const PartialDownloadFolder&) = delete;

    bool isOpen() const { return fd_.get() >= 0; }
    const QString& path() const { return path_; }
    const QString& error() const { return error_; }

    // Puts the folder in place as `name` in the models folder. Whatever was there (a folder
    // of an earlier attempt, a link) is swapped out in the same step and then removed, links
    // as links. False with the system's reason in `error`; the folder is then still ours.
    bool moveTo(const QString& name, QString* error);

private:
    bool moveWithoutSwap(const QByteArray& target, QString* error);

    UniqueFd parent_; // the models folder
    UniqueFd fd_;     // our folder, locked
    QByteArray name_; // its name in the models folder
    QString path_;
    QString error_;
    bool committed_ = false;
};

} // namespace quorvane
