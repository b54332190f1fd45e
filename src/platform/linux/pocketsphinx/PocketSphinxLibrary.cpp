#include "platform/linux/pocketsphinx/PocketSphinxLibrary.h"

#include <dlfcn.h>
#include <optional>
#include <type_traits>

namespace quorvane {
namespace {

struct Loaded {
    std::optional<PocketSphinxLibrary> functions;
    QString error;
};

const Loaded& loadOnce() {
    static const Loaded loaded = [] {
        Loaded l;
        void* library = ::dlopen("libpocketsphinx.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            l.error = QString::fromLocal8Bit(::dlerror());
            return l;
        }
        // The handle finds libsphinxbase's functions too: it is one of the library's own.
        const auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                ::dlsym(library, name));
            if (!function && l.error.isEmpty())
                l.error =
                    QStringLiteral("libpocketsphinx.so.3 has no %1").arg(QString::fromLatin1(name));
        };
        PocketSphinxLibrary f;
        find(f.args, "ps_args");
        find(f.init, "ps_init");
        find(f.free, "ps_free");
        find(f.configInit, "cmd_ln_init");
        find(f.configFree, "cmd_ln_free_r");
        find(f.startUtterance, "ps_start_utt");
        find(f.endUtterance, "ps_end_utt");
        find(f.processRaw, "ps_process_raw");
        find(f.inSpeech, "ps_get_in_speech");
        find(f.hypothesis, "ps_get_hyp");
        if (l.error.isEmpty())
            l.functions = f;
        return l;
    }();
    return loaded;
}

} // namespace

const PocketSphinxLibrary* PocketSphinxLibrary::load(QString* error) {
    const Loaded& l = loadOnce();
    if (!l.functions && error)
        *error = l.error;
    return l.functions ? &*l.functions : nullptr;
}

const PocketSphinxLibrary& PocketSphinxLibrary::loaded() {
    return *loadOnce().functions;
}

} // namespace quorvane
