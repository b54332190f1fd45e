#pragma once

#include <string>

namespace quorvane {

// A shared library opened on first use and kept until the process ends (work on other
// threads may still be inside it), so that a library only some runs need costs the others
// nothing: no mapping, no relocations, no resident pages.
class LoadedLibrary {
public:
    // Opens soname (RTLD_NOW | RTLD_LOCAL). Never throws: a library that cannot be opened
    // leaves the object empty and error() names soname and the loader's reason.
    explicit LoadedLibrary(const char* soname);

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
    std::string soname_;
    std::string error_;
};

} // namespace quorvane
