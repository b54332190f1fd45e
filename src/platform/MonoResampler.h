#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

struct soxr;

namespace quorvane {

struct Soxr;

// Mono float audio from one sample rate to another with libsoxr at high quality: the one
// wrapper of that library, used by the file converter and by the live recognizer's feed.
class MonoResampler {
public:
    // Receives each block of resampled samples.
    using Sink = std::function<void(const float* samples, size_t count)>;

    // Null with libsoxr's reason in `error` when it refuses the rates.
    static std::unique_ptr<MonoResampler> create(double inputRate, double outputRate,
                                                 QString* error);
    ~MonoResampler();
    MonoResampler(const MonoResampler&) = delete;
    MonoResampler& operator=(const MonoResampler&) = delete;

    // Resamples `count` samples into `sink`; false with the reason in `error` when libsoxr
    // fails or stops taking input.
    bool process(const float* samples, size_t count, const Sink& sink, QString* error);
    // Hands what the filter still holds back to `sink`; call once the input has ended.
    bool drain(const Sink& sink, QString* error);

private:
    MonoResampler(std::shared_ptr<const Soxr> library, soxr* resampler, double ratio);
    void reserveOutput(size_t inputCount);

    std::shared_ptr<const Soxr> library_; // libsoxr stays loaded while it is needed
    soxr* resampler_;
    double ratio_;
    std::vector<float> output_;
};

} // namespace quorvane
