/*
 * Turns each captured buffer into 16 kHz mono signed 16-bit samples appended to the caller's
 * vector. Channels are averaged per frame. The samples then go straight to PCM when the rate
 * already is 16 kHz, or through a libsoxr filter kept across calls. When the rate or channel count
 * changes, the old filter is drained into out before a new one is built.
 */
#include "platform/linux/Resampler.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace quorvane {

bool Resampler::convert(const AudioBuffer& buffer, std::vector<int16_t>& out, QString* error) {
    const AudioFormat& f = buffer.format;
    if (!f.isUsable()) {
        if (error)
            *error = QStringLiteral("Audio at %1 Hz with %2 channels cannot be converted.")
                         .arg(f.sampleRate)
                         .arg(f.channelCount);
        return false;
    }
    // Draining before the reset keeps the tail the old filter held back from being lost.
    if (f.sampleRate != format_.sampleRate || f.channelCount != format_.channelCount) {
        flush(out);
        soxr_.reset();
        format_ = f;
        if (f.sampleRate != kOutputRate) {
            soxr_error_t why = nullptr;
            const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
            soxr_.reset(soxr_create(f.sampleRate, kOutputRate, 1, &why, &io, &quality, &runtime));
            if (!soxr_) {
                // Without this, a following buffer of the same rate would match format_ and, with
                // soxr_ null, be copied out at the wrong rate.
                format_ = AudioFormat{};
                if (error)
                    *error = QStringLiteral("Audio at %1 Hz cannot be resampled: %2")
                                 .arg(f.sampleRate)
                                 .arg(QString::fromUtf8(why ? why : "unknown error"));
                return false;
            }
        }
    }

    const size_t frames = static_cast<size_t>(buffer.frameCount());
    const int channels = f.channelCount;
    const float* mono = buffer.samples.data();
    // Each frame becomes the mean of its interleaved channels; for example, stereo 0.5 and -0.1
    // give 0.2. Mono buffers are read in place, with no copy.
    if (channels > 1) {
        mono_.resize(frames);
        const float scale = 1.0f / channels;
        for (size_t i = 0; i < frames; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += buffer.samples[i * channels + c];
            mono_[i] = sum * scale;
        }
        mono = mono_.data();
    }
    if (soxr_)
        resample(mono, frames, out);
    else
        appendPcm(mono, frames, out);
    return true;
}

void Resampler::resample(const float* in, size_t frames, std::vector<int16_t>& out) {
    // The ratio is 16000 / rate, for example 1/3 at 48 kHz, so 480 input frames get room for 160
    // outputs plus 64 spare.
    const double ratio = kOutputRate / format_.sampleRate;
    resampled_.resize(static_cast<size_t>(std::ceil(frames * ratio)) + 64);
    size_t consumed = 0;
    // With in == nullptr soxr drains what it holds back.
    for (int round = 0; round < 64; ++round) {
        size_t used = 0, produced = 0;
        soxr_process(soxr_.get(), in ? in + consumed : nullptr, in ? frames - consumed : 0, &used,
                     resampled_.data(), resampled_.size(), &produced);
        appendPcm(resampled_.data(), produced, out);
        consumed += used;
        // soxr may take only part of the input per call. Feeding stops once all of it is used;
        // when draining, it stops once a call produces nothing. At most 64 rounds run.
        if (in ? consumed >= frames : produced == 0)
            break;
    }
}

void Resampler::flush(std::vector<int16_t>& out) {
    if (soxr_)
        resample(nullptr, 0, out);
}

void Resampler::appendPcm(const float* samples, size_t count, std::vector<int16_t>& out) {
    const size_t start = out.size();
    out.resize(start + count);
    for (size_t i = 0; i < count; ++i) {
        // Floats in [-1, 1] scale to 16 bits: -1.0 gives -32768, while 1.0 gives 32768, which is
        // clamped to 32767.
        const float scaled = std::nearbyint(samples[i] * 32768.0f);
        out[start + i] = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
}

} // namespace quorvane
