#include "platform/LoadedLibrary.h"

#include <dlfcn.h>

namespace quorvane {

LoadedLibrary::LoadedLibrary(const char* soname, Lifetime lifetime)
    : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL))
    , lifetime_(lifetime)
    , soname_(soname) {
    if (!handle_) {
        const char* reason = ::dlerror();
        error_ = "cannot load " + soname_ + ": " + (reason ? reason : "unknown reason");
    }
}

LoadedLibrary::~LoadedLibrary() {
    // The loader unmaps the library, and what it alone needed, once nothing else holds it.
    if (handle_ && lifetime_ == Lifetime::whileHeld)
        ::dlclose(handle_);
}

void* LoadedLibrary::symbol(const char* name) {
    if (!handle_)
        return nullptr;
    void* found = ::dlsym(handle_, name);
    if (!found && error_.empty())
        error_ = soname_ + " has no " + name;
    return found;
}

} // namespace quorvane
