/*
 * Opens libpocketsphinx.so.3 and looks up each function pointer by name in the constructor. load()
 * takes its instance from sharedWhileHeld and turns a loader error into null plus the message.
 */
#include "platform/linux/pocketsphinx/PocketSphinxLibrary.h"

namespace quorvane {

// The handle finds libsphinxbase's functions too: it is one of the library's own.
PocketSphinxLibrary::PocketSphinxLibrary()
    : library_("libpocketsphinx.so.3", LoadedLibrary::Lifetime::whileHeld) {
    // The pointer type is deduced from the member being filled, so each lookup asks for exactly
    // that member's declared type.
    const auto find = [this](auto& function, const char* name) {
        function = library_.function<std::remove_reference_t<decltype(function)>>(name);
    };
    find(args, "ps_args");
    find(init, "ps_init");
    find(free, "ps_free");
    find(configInit, "cmd_ln_init");
    find(configFree, "cmd_ln_free_r");
    find(startUtterance, "ps_start_utt");
    find(endUtterance, "ps_end_utt");
    find(processRaw, "ps_process_raw");
    find(inSpeech, "ps_get_in_speech");
    find(hypothesis, "ps_get_hyp");
}

std::shared_ptr<const PocketSphinxLibrary> PocketSphinxLibrary::load(QString* error) {
    std::shared_ptr<const PocketSphinxLibrary> held = sharedWhileHeld<PocketSphinxLibrary>();
    // An empty loader error string is the only test of success here.
    if (held->library_.error().empty())
        return held;
    if (error)
        *error = QString::fromStdString(held->library_.error());
    return nullptr;
}

} // namespace quorvane
