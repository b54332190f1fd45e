#pragma once

#include <QString>
#include <pocketsphinx.h>

namespace quorvane {

// The PocketSphinx functions the built-in recognizer calls, from libpocketsphinx (and its
// libsphinxbase) loaded the first time a model is loaded: a program that never recognizes
// speech (`quorvane transcribe` with a local model, an app that has not dictated yet) does
// not pay for loading them and the numerical libraries behind them. Never unloaded.
struct PocketSphinxLibrary {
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

    // The functions, loaded on the first call (any thread); null with the loader's reason
    // in `error` when the library or one of its functions is missing.
    static const PocketSphinxLibrary* load(QString* error);
    // The functions once load() has succeeded; callers hold a decoder it made.
    static const PocketSphinxLibrary& loaded();
};

} // namespace quorvane
