#pragma once

#include "platform/Clock.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct ps_decoder_s;
typedef struct ps_decoder_s ps_decoder_t;

namespace quorvane {

class PocketSphinxLibrary;

// One PocketSphinx decoder over an installed model, loaded on first use (that takes a few
// tenths of a second) and lent to one recognition task at a time. The model takes about
// 90 MB, so it is unloaded again, with the library that read it, once no task has used it
// for idleUnloadSeconds, as measured by the clock.
class PocketSphinxDecoder {
public:
    // Frames of 10 ms of silence after speech that close an utterance.
    static constexpr int kClosingSilenceFrames = 100;

    // modelDirectory holds en-us/ (the acoustic model), en-us.lm.bin and cmudict-en-us.dict.
    PocketSphinxDecoder(QString modelDirectory, std::shared_ptr<const Clock> clock,
                        double idleUnloadSeconds = 30.0);
    ~PocketSphinxDecoder();
    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    // True when the model's files are there; never fails.
    bool isInstalled() const;
    // Whether `modelDirectory` holds the three parts of a model (no file is read).
    static bool isInstalledIn(const QString& modelDirectory);
    QString modelDirectory() const { return modelDirectory_; }

    // Exclusive use of the decoder for as long as it lives.
    class Lease {
    public:
        // Waits until the decoder is free; gives up (and holds nothing) once stopRequested().
        Lease(PocketSphinxDecoder& decoder, const std::function<bool()>& stopRequested);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        explicit operator bool() const { return held_; }
        // The loaded decoder; null with the reason in `error` when the model cannot be loaded.
        ps_decoder_t* decoder(QString* error);
        // The functions to call the decoder with; only once decoder() has returned one.
        const PocketSphinxLibrary& library() const { return *owner_.library_; }

    private:
        PocketSphinxDecoder& owner_;
        bool held_ = false;
    };

    // Makes waiting leases check their stop condition again, and the idle unloader the
    // clock (for a clock that moves other than with real time); never fails.
    void wake();
    // Starts loading the model on a thread of its own unless it is loaded or loading; the
    // next task then waits for that instead of loading it itself.
    void preload();
    // True while the model is in memory.
    bool isLoaded();

private:
    struct DecoderFree {
        const PocketSphinxLibrary* library;
        void operator()(ps_decoder_t* d) const;
    };
    ps_decoder_t* load(QString* error);
    void unloadWhenIdle();

    const QString modelDirectory_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool lent_ = false;
    bool preloadStarted_ = false;
    bool stopping_ = false;
    const std::shared_ptr<const Clock> clock_;
    const double idleUnloadSeconds_;
    double lastRelease_ = 0; // clock time
    std::thread preloader_;
    std::thread unloader_; // runs while the model is loaded
    // Both only touched by the lease holder, and by the unloader when nobody holds a lease.
    std::shared_ptr<const PocketSphinxLibrary> library_;
    std::unique_ptr<ps_decoder_t, DecoderFree> decoder_; // made by library_, freed before it
};

} // namespace quorvane
