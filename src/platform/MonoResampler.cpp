/*
 * Resamples mono float audio through libsoxr. create fetches the shared Soxr function table,
 * builds one soxr stream from it and gives the table to the new resampler, so the library stays
 * loaded until the destructor has deleted the stream. process feeds input in a loop, growing one
 * reused output buffer and handing each produced block to the sink. drain then flushes what the
 * filter still holds. The expected order is any number of process calls, then one drain after the
 * input ends.
 */
#include "platform/MonoResampler.h"

#include "platform/LoadedLibrary.h"

#include <soxr.h>

namespace quorvane {

// libsoxr, loaded while a resampler lives: most runs never convert a rate, and linked at
// start it and the OpenMP runtime it needs cost every run about 0.36 MB resident.
struct Soxr {
    LoadedLibrary library{"libsoxr.so.0", LoadedLibrary::Lifetime::whileHeld};
    decltype(&::soxr_io_spec) ioSpec = library.function<decltype(&::soxr_io_spec)>("soxr_io_spec");
    decltype(&::soxr_quality_spec) qualitySpec =
        library.function<decltype(&::soxr_quality_spec)>("soxr_quality_spec");
    decltype(&::soxr_runtime_spec) runtimeSpec =
        library.function<decltype(&::soxr_runtime_spec)>("soxr_runtime_spec");
    decltype(&::soxr_create) create = library.function<decltype(&::soxr_create)>("soxr_create");
    decltype(&::soxr_process) process = library.function<decltype(&::soxr_process)>("soxr_process");
    decltype(&::soxr_delete) destroy = library.function<decltype(&::soxr_delete)>("soxr_delete");

    // Every function found; otherwise no resampler is made, and error() says why.
    bool complete() const {
        return ioSpec && qualitySpec && runtimeSpec && create && process && destroy;
    }
};

namespace {

// A null or empty soxr error becomes "unknown error", so a caller never receives an empty reason.
QString reasonOf(soxr_error_t error) {
    return QString::fromUtf8(error && *error ? error : "unknown error");
}

} // namespace

std::unique_ptr<MonoResampler> MonoResampler::create(double inputRate, double outputRate,
                                                     QString* error) {
    std::shared_ptr<const Soxr> library = sharedWhileHeld<Soxr>();
    const Soxr& lib = *library;
    // A missing library or symbol leaves a function pointer null; the reason comes from the
    // loader, and no soxr call is made.
    if (!lib.complete()) {
        if (error)
            *error = QString::fromStdString(lib.library.error());
        return nullptr;
    }
    soxr_error_t why = nullptr;
    // Float32 samples in and out, one channel, high quality, and a runtime spec asking for a
    // single thread.
    const soxr_io_spec_t io = lib.ioSpec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = lib.qualitySpec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = lib.runtimeSpec(1);
    soxr_t resampler = lib.create(inputRate, outputRate, 1, &why, &io, &quality, &runtime);
    // soxr_create may return a stream and also report an error; that stream is deleted here so it
    // does not leak.
    if (why || !resampler) {
        if (resampler)
            lib.destroy(resampler);
        if (error)
            *error = reasonOf(why);
        return nullptr;
    }
    // The ratio is output over input, for example 48000 to 16000 gives 1/3, and reserveOutput uses
    // it to size buffers.
    return std::unique_ptr<MonoResampler>(
        new MonoResampler(std::move(library), resampler, outputRate / inputRate));
}

MonoResampler::MonoResampler(std::shared_ptr<const Soxr> library, soxr* resampler, double ratio)
    : library_(std::move(library))
    , resampler_(resampler)
    , ratio_(ratio) {}

MonoResampler::~MonoResampler() {
    library_->destroy(resampler_);
}

void MonoResampler::reserveOutput(size_t inputCount) {
    // The output is sized from the expected count plus 64 samples of slack. For example, 4800
    // inputs at a ratio of 1/3 need 1600 + 64 = 1664. The buffer only grows and is never shrunk.
    const size_t needed = size_t(double(inputCount) * ratio_) + 64;
    if (output_.size() < needed)
        output_.resize(needed);
}

bool MonoResampler::process(const float* samples, size_t count, const Sink& sink, QString* error) {
    // soxr may consume only part of the input in one call, so the loop continues until every
    // sample has been taken.
    while (count > 0) {
        reserveOutput(count);
        size_t used = 0, produced = 0;
        if (soxr_error_t e = library_->process(resampler_, samples, count, &used, output_.data(),
                                               output_.size(), &produced)) {
            if (error)
                *error = reasonOf(e);
            return false;
        }
        if (produced > 0)
            sink(output_.data(), produced);
        samples += used;
        count -= used;
        // A call that neither consumed nor produced anything means no progress, and the loop stops
        // here instead of spinning forever.
        if (used == 0 && produced == 0) {
            if (error)
                *error = QStringLiteral("the resampler stopped taking input");
            return false;
        }
    }
    return true;
}

bool MonoResampler::drain(const Sink& sink, QString* error) {
    // A null input tells soxr that the input has ended. A 4096-input reservation at a ratio of 1/3
    // gives 1365 + 64 = 1429 slots per call, unless the buffer is already larger.
    reserveOutput(4096);
    for (;;) {
        size_t produced = 0;
        if (soxr_error_t e = library_->process(resampler_, nullptr, 0, nullptr, output_.data(),
                                               output_.size(), &produced)) {
            if (error)
                *error = reasonOf(e);
            return false;
        }
        // Nothing produced means the filter is empty, so draining is finished.
        if (produced == 0)
            return true;
        sink(output_.data(), produced);
    }
}

} // namespace quorvane
