#pragma once

#include "platform/LoadedLibrary.h"

#include <QString>
#include <memory>
#include <pocketsphinx.h>

namespace quorvane {

// The PocketSphinx functions the built-in recognizer calls, from libpocketsphinx (and its
// libsphinxbase) loaded when a model is loaded: a program that never recognizes speech
// (`quorvane transcribe` with a local model, an app that has not dictated yet) does not pay
// for them and the numerical libraries behind them. Unloaded again when the last holder
// lets go, as the decoder does when it frees an idle model.
class PocketSphinxLibrary {
public:
    decltype(&ps_args) args = nullptr;
    decltype(&ps_init) init = nullptr;
    decltype(&ps_free) free = nullptr;
    decltype(&cmd_ln_init) configInit = nullptr;
    decltype(&cmd_ln_free_r) configFree = nullptr;
    decltype(&ps_start_utt) startUtterance = nullptr;
    decltype(&ps_end_utt) endUtterance = nullptr;
    decltype(&ps_process_raw) processRaw = nullptr;
    decltype(&ps_get_in_speech) inSpeech = nullptr;
    decltype(&ps_get_hyp) hypothesis = nullptr;

    // The functions, shared with every other holder (any thread); null with the loader's
    // reason in `error` when the library or one of its functions is missing. Nothing the
    // library made may outlive the last holder.
    static std::shared_ptr<const PocketSphinxLibrary> load(QString* error);

    // Opens the library and finds the functions; use load().
    PocketSphinxLibrary();
    PocketSphinxLibrary(const PocketSphinxLibrary&) = delete;
    PocketSphinxLibrary& operator=(const PocketSphinxLibrary&) = delete;

private:
    LoadedLibrary library_;
};

} // namespace quorvane
