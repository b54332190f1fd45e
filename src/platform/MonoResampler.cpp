#include "platform/MonoResampler.h"

#include <soxr.h>

namespace quorvane {
namespace {

QString reasonOf(soxr_error_t error) {
    return QString::fromUtf8(error && *error ? error : "unknown error");
}

} // namespace

std::unique_ptr<MonoResampler> MonoResampler::create(double inputRate, double outputRate,
                                                     QString* error) {
    soxr_error_t why = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t resampler = soxr_create(inputRate, outputRate, 1, &why, &io, &quality, &runtime);
    if (why || !resampler) {
        if (resampler)
            soxr_delete(resampler);
        if (error)
            *error = reasonOf(why);
        return nullptr;
    }
    return std::unique_ptr<MonoResampler>(new MonoResampler(resampler, outputRate / inputRate));
}

MonoResampler::MonoResampler(soxr* resampler, double ratio)
    : resampler_(resampler)
    , ratio_(ratio) {}

MonoResampler::~MonoResampler() {
    soxr_delete(resampler_);
}

void MonoResampler::reserveOutput(size_t inputCount) {
    const size_t needed = size_t(double(inputCount) * ratio_) + 64;
    if (output_.size() < needed)
        output_.resize(needed);
}

bool MonoResampler::process(const float* samples, size_t count, const Sink& sink, QString* error) {
    while (count > 0) {
        reserveOutput(count);
        size_t used = 0, produced = 0;
        if (soxr_error_t e = soxr_process(resampler_, samples, count, &used, output_.data(),
                                          output_.size(), &produced)) {
            if (error)
                *error = reasonOf(e);
            return false;
        }
        if (produced > 0)
            sink(output_.data(), produced);
        samples += used;
        count -= used;
        if (used == 0 && produced == 0) {
            if (error)
                *error = QStringLiteral("the resampler stopped taking input");
            return false;
        }
    }
    return true;
}

bool MonoResampler::drain(const Sink& sink, QString* error) {
    reserveOutput(4096);
    for (;;) {
        size_t produced = 0;
        if (soxr_error_t e = soxr_process(resampler_, nullptr, 0, nullptr, output_.data(),
                                          output_.size(), &produced)) {
            if (error)
                *error = reasonOf(e);
            return false;
        }
        if (produced == 0)
            return true;
        sink(output_.data(), produced);
    }
}

} // namespace quorvane
