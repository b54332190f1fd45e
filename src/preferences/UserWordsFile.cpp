/*
 * Keeps the user's replacement list in memory in step with a file in the configuration folder.
 * refresh compares a stamp of existence, modification time and size with the stamp from the last
 * read, and parses the file again only when they differ; setList then rebuilds the shaper from the
 * new list. save refreshes first and refuses while the file is unreadable. It writes the merged
 * list through QSaveFile and then takes a new stamp, so its own write is not read back.
 */
#include "preferences/UserWordsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace quorvane {

UserWordsFile::UserWordsFile(const QString& configurationDirectory)
    : path_(configurationDirectory.isEmpty()
                ? QString()
                : configurationDirectory + QStringLiteral("/Quorvane/") + fileName) {}

UserWordsFile::Stamp UserWordsFile::stampNow() const {
    const QFileInfo info(path_);
    if (!info.exists())
        return {};
    return {true, info.fileTime(QFileDevice::FileModificationTime), info.size()};
}

void UserWordsFile::setList(text::ReplacementList list) {
    list_ = std::move(list);
    shaper_ = text::TextShaper(list_);
}

bool UserWordsFile::refresh() {
    if (path_.isEmpty())
        return false;
    const Stamp now = stampNow();
    // read_ covers the first call: a missing file's stamp equals the default stamp, yet the list
    // must still be set once.
    if (read_ && now == stamp_)
        return false;
    read_ = true;
    stamp_ = now;
    readError_.clear();
    if (!now.exists) {
        setList({});
        return true;
    }
    QFile file(path_);
    // The size comes from the stamp and is checked before the file is opened; an oversized or
    // unopenable file empties the list instead of keeping the previous one.
    if (now.size > maxBytes) {
        readError_ = QStringLiteral("%1 is larger than %2 bytes").arg(path_).arg(maxBytes);
    } else if (!file.open(QIODevice::ReadOnly)) {
        readError_ = QStringLiteral("cannot read %1: %2").arg(path_, file.errorString());
    }
    if (!readError_.isEmpty()) {
        std::fprintf(stderr, "quorvane: %s; replacements are off until it can be read\n",
                     qPrintable(readError_));
        setList({});
        return true;
    }
    setList(text::ReplacementList::parse(QString::fromUtf8(file.readAll())));
    for (const QString& problem : list_.problems())
        std::fprintf(stderr, "quorvane: %s: %s (not used, kept in the file)\n", qPrintable(path_),
                     qPrintable(problem));
    return true;
}

bool UserWordsFile::save(const QList<std::pair<QString, QString>>& pairs, QString* error) {
    if (path_.isEmpty()) {
        *error = QStringLiteral("no configuration folder to save the replacements in");
        return false;
    }
    refresh(); // edits made elsewhere since the last look are built on, not lost
    if (!readError_.isEmpty()) {
        *error = readError_;
        return false;
    }
    // The edited list is built from list_ as just refreshed, so file lines the pairs do not cover
    // are carried into the write.
    const text::ReplacementList edited = list_.withPairs(pairs);
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path_, file.errorString());
        return false;
    }
    file.write(edited.fileText().toUtf8());
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path_, file.errorString());
        return false;
    }
    setList(edited);
    // Stamping after the write lets the next refresh treat this file as already read.
    stamp_ = stampNow();
    return true;
}

} // namespace quorvane
