#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <csignal>
#include <spawn.h>
#include <vector>

namespace quorvane {

// A NUL-terminated vector of C strings as posix_spawn takes them (its argv or envp), owning
// the strings it points to.
class SpawnStrings {
public:
    // An argument vector: program in the file-name encoding, then the arguments in the
    // locale's.
    SpawnStrings(const QString& program, const QStringList& arguments) {
        storage_.reserve(arguments.size() + 1);
        storage_.push_back(QFile::encodeName(program));
        for (const QString& argument : arguments)
            storage_.push_back(argument.toLocal8Bit());
        point();
    }
    // Strings in the locale's encoding (an environment).
    explicit SpawnStrings(const QStringList& strings) {
        storage_.reserve(strings.size());
        for (const QString& string : strings)
            storage_.push_back(string.toLocal8Bit());
        point();
    }
    SpawnStrings(const SpawnStrings&) = delete;
    SpawnStrings& operator=(const SpawnStrings&) = delete;

    char* const* data() const { return pointers_.data(); }
    // The first string (the program of an argument vector); null when there is none.
    const char* first() const { return pointers_.front(); }

private:
    void point() {
        for (QByteArray& string : storage_)
            pointers_.push_back(string.data());
        pointers_.push_back(nullptr);
    }

    std::vector<QByteArray> storage_;
    std::vector<char*> pointers_;
};

// posix_spawn attributes that start the child with default signal handling and an empty
// signal mask, whatever ours are; with ownProcessGroup, in a process group of its own.
class SpawnAttributes {
public:
    explicit SpawnAttributes(bool ownProcessGroup = false) {
        posix_spawnattr_init(&attributes_);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (ownProcessGroup) {
            posix_spawnattr_setpgroup(&attributes_, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attributes_, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

} // namespace quorvane
