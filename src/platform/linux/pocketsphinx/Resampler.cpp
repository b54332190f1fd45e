/*
 * Converts each captured buffer to mono signed 16-bit PCM at kOutputRate and appends it to the
 * caller's vector. Channels are averaged first, and the result goes through a MonoResampler only
 * when the input rate differs from kOutputRate. When the input format changes, whatever the old
 * filter still holds is flushed into the same vector before a new one is built, so no samples are
 * lost at the change.
 */
#include "platform/linux/pocketsphinx/Resampler.h"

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
    // A rate or channel change drains the old filter into out first, so the old audio comes before
    // the new audio.
    if (f.sampleRate != format_.sampleRate || f.channelCount != format_.channelCount) {
        flush(out);
        resampler_.reset();
        format_ = f;
        if (f.sampleRate != kOutputRate) {
            QString why;
            resampler_ = MonoResampler::create(f.sampleRate, kOutputRate, &why);
            if (!resampler_) {
                // Forgetting the format means the next buffer in this format tries to build the
                // filter again.
                format_ = AudioFormat{};
                if (error)
                    *error = QStringLiteral("Audio at %1 Hz cannot be resampled: %2")
                                 .arg(f.sampleRate)
                                 .arg(why);
                return false;
            }
        }
    }

    const size_t frames = static_cast<size_t>(buffer.frameCount());
    const int channels = f.channelCount;
    const float* mono = buffer.samples.data();
    if (channels > 1) {
        mono_.resize(frames);
        // Stereo samples 0.5 and -0.1 average to 0.2.
        const float scale = 1.0f / channels;
        for (size_t i = 0; i < frames; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += buffer.samples[i * channels + c];
            mono_[i] = sum * scale;
        }
        mono = mono_.data();
    }
    // Input already at kOutputRate skips the filter and is converted straight to PCM.
    if (!resampler_) {
        appendPcm(mono, frames, out);
        return true;
    }
    QString why;
    if (!resampler_->process(mono, frames, pcmInto(out), &why)) {
        if (error)
            *error =
                QStringLiteral("Audio at %1 Hz cannot be resampled: %2").arg(f.sampleRate).arg(why);
        return false;
    }
    return true;
}

void Resampler::flush(std::vector<int16_t>& out) {
    if (resampler_)
        resampler_->drain(pcmInto(out), nullptr);
}

MonoResampler::Sink Resampler::pcmInto(std::vector<int16_t>& out) {
    return [&out](const float* samples, size_t count) { appendPcm(samples, count, out); };
}

void Resampler::appendPcm(const float* samples, size_t count, std::vector<int16_t>& out) {
    const size_t start = out.size();
    out.resize(start + count);
    for (size_t i = 0; i < count; ++i) {
        // Full scale is 32768, so 1.0 becomes 32768 and is clamped to 32767, while -1.0 gives
        // exactly -32768.
        const float scaled = std::nearbyint(samples[i] * 32768.0f);
        out[start + i] = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
}

} // namespace quorvane
