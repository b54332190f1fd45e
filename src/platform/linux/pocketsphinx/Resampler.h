#pragma once

#include "platform/AudioEngine.h"
#include "platform/MonoResampler.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvane {

// Converts captured audio into what the speech decoder reads: 16 kHz, mono, signed 16-bit.
// Channels are averaged; other rates go through libsoxr. The input format may change
// between buffers (the filter is flushed and rebuilt).
class Resampler {
public:
    static constexpr double kOutputRate = 16000;

    // Appends the converted samples of `buffer` to `out`; false with the reason in `error`
    // when its format cannot be converted.
    bool convert(const AudioBuffer& buffer, std::vector<int16_t>& out, QString* error);
    // Appends what the filter still holds back; call once the input has ended.
    void flush(std::vector<int16_t>& out);

private:
    static void appendPcm(const float* samples, size_t count, std::vector<int16_t>& out);
    static MonoResampler::Sink pcmInto(std::vector<int16_t>& out);

    std::unique_ptr<MonoResampler> resampler_;
    AudioFormat format_;
    std::vector<float> mono_;
};

} // namespace quorvane
