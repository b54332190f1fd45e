#pragma once

#include "platform/AudioEngine.h"

#include <cstdint>
#include <memory>
#include <soxr.h>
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
    struct SoxrDelete {
        void operator()(soxr_t s) const { soxr_delete(s); }
    };
    void resample(const float* in, size_t frames, std::vector<int16_t>& out);
    static void appendPcm(const float* samples, size_t count, std::vector<int16_t>& out);

    std::unique_ptr<soxr, SoxrDelete> soxr_;
    AudioFormat format_;
    std::vector<float> mono_;
    std::vector<float> resampled_;
};

} // namespace quorvane
