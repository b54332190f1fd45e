#include "command/ProgramLibrary.h"

#include "platform/ProgramFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace quorvane::command {
namespace {

// The folder of this executable, links resolved (the ~/.local/bin link leads to the copy
// installed for the user); empty with the reason on standard error.
std::string ownFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || size_t(n) >= sizeof path) {
        std::fprintf(stderr, "quorvane: cannot find its own program file: %s\n",
                     n < 0 ? std::strerror(errno) : "the path is too long");
        return {};
    }
    const std::string self(path, size_t(n));
    return self.substr(0, self.rfind('/'));
}

} // namespace

int runProgramLibrary(ProgramLibrary library, int argc, char** argv) {
    const bool app = library == ProgramLibrary::app;
    const std::string folder = ownFolder();
    if (folder.empty())
        return 1;
    const std::string path =
        folder + '/' + std::string(ProgramFiles::libraryFolder) + '/' +
        std::string(app ? ProgramFiles::appLibrary : ProgramFiles::commandsLibrary);
    // Functions are bound when first called: most of a library's are never called by one run.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "quorvane: cannot load %s: %s\n", path.c_str(), ::dlerror());
        return 1;
    }
    const std::string entryName(app ? ProgramFiles::appEntry : ProgramFiles::commandsEntry);
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, entryName.c_str()));
    if (!entry) {
        std::fprintf(stderr, "quorvane: %s has no %s: %s\n", path.c_str(), entryName.c_str(),
                     ::dlerror());
        return 1;
    }
    // Never unloaded: its objects live until the process ends.
    return entry(argc, argv);
}

} // namespace quorvane::command
