#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvane {

// A program and its arguments as posix_spawn takes them: the path in the file system's
// encoding, then each argument, then a null pointer. Never fails; keep it alive until
// posix_spawn has returned.
class SpawnArguments {
public:
    SpawnArguments(const QString& program, const QStringList& arguments) {
        storage_.reserve(size_t(arguments.size()) + 1);
        storage_.push_back(QFile::encodeName(program));
        for (const QString& a : arguments)
            storage_.push_back(a.toLocal8Bit());
        for (QByteArray& a : storage_)
            argv_.push_back(a.data());
        argv_.push_back(nullptr);
    }
    SpawnArguments(const SpawnArguments&) = delete;
    SpawnArguments& operator=(const SpawnArguments&) = delete;

    const char* path() const { return storage_.front().constData(); }
    char* const* argv() const { return argv_.data(); }

private:
    std::vector<QByteArray> storage_;
    std::vector<char*> argv_;
};

} // namespace quorvane
