#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace quorvane {

// A shared library opened on first use, so that a library only some runs need costs the
// others nothing: no mapping, no relocations, no resident pages. By default it stays loaded
// until the process ends (work on other threads may still be inside it); one whose users
// all go through one owner may be closed with that owner.
class LoadedLibrary {
public:
    enum class Lifetime {
        untilExit, // never closed
        whileHeld, // closed with this object: nothing of the library may outlive it
    };

    // Opens soname (RTLD_NOW | RTLD_LOCAL). Never throws: a library that cannot be opened
    // leaves the object empty and error() names soname and the loader's reason.
    explicit LoadedLibrary(const char* soname, Lifetime lifetime = Lifetime::untilExit);
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // Why the library or a function of it could not be had; empty when all was found.
    const std::string& error() const { return error_; }

    // The function called name, or null (error() then names it) when the library is not
    // loaded or lacks it.
    template <typename Function> Function function(const char* name) {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    void* symbol(const char* name);

    void* handle_ = nullptr;
    Lifetime lifetime_;
    std::string soname_;
    std::string error_;
};

// The one T (a set of functions over a LoadedLibrary held while needed) that all current
// holders share, made by T's default constructor when there is none: the library is opened
// by the first holder and closed when the last one lets go. Any thread.
template <typename T> std::shared_ptr<const T> sharedWhileHeld() {
    struct Shared {
        std::mutex mutex;
        std::weak_ptr<const T> current;
    };
    // Never destroyed: a thread still loading at exit must not meet it half torn down.
    static Shared& shared = *new Shared;
    std::lock_guard guard(shared.mutex);
    std::shared_ptr<const T> held = shared.current.lock();
    if (!held) {
        held = std::make_shared<const T>();
        shared.current = held;
    }
    return held;
}

} // namespace quorvane
