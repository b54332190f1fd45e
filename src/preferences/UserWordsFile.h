#pragma once

#include "text/ReplacementList.h"
#include "text/TextShaper.h"

#include <QDateTime>
#include <QString>

namespace quorvane {

// The user's replacements as a plain text file in the configuration folder
// ($XDG_CONFIG_HOME/Quorvane/replacements.txt). Read again whenever it changed on disk
// since the last look, so edits made in a text editor apply to the next dictation.
// Saving keeps the lines the list could not read, and never replaces a file it could not
// read. Main thread only.
class UserWordsFile {
public:
    static inline const QString fileName = QStringLiteral("replacements.txt");
    // Larger files are not read (a list of words is a few kilobytes).
    static constexpr qint64 maxBytes = 1024 * 1024;

    // `configurationDirectory` as Paths gives it; empty leaves the list empty and unsaved.
    explicit UserWordsFile(const QString& configurationDirectory);

    // The file's path; empty when there is no configuration folder.
    const QString& path() const { return path_; }
    // Reads the file when it appeared, went, or changed its time or size since the last
    // read; true when it was read again. A missing file is an empty list.
    bool refresh();
    const text::ReplacementList& list() const { return list_; }
    // A shaper with the list's replacements.
    const text::TextShaper& shaper() const { return shaper_; }
    // Why the file could not be read, or empty. While it is set, the file is not saved over.
    const QString& readError() const { return readError_; }

    // Writes the list with `pairs` (see ReplacementList::withPairs), atomically, creating
    // the folder when needed. False with the reason in `error` (the path and the system's
    // words) when it could not; the list in memory is then unchanged.
    bool save(const QList<std::pair<QString, QString>>& pairs, QString* error);

private:
    struct Stamp {
        bool exists = false;
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stampNow() const;
    void setList(text::ReplacementList list);

    QString path_;
    Stamp stamp_;
    bool read_ = false;
    text::ReplacementList list_;
    text::TextShaper shaper_;
    QString readError_;
};

} // namespace quorvane
