/*
 * Checks that Resampler turns float audio of any rate and channel count into 16 kHz mono 16-bit
 * samples. sine builds interleaved test tones and convertAll feeds them in chunks before flushing,
 * as a task would; the tests cover scaling and clipping, channel averaging, length, pitch and
 * loudness after a rate change, a format change mid-stream, and refusal of a zero rate.
 */
#include "ProcessMaps.h"
#include "platform/linux/pocketsphinx/Resampler.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace quorvane;

namespace {

// Every channel of a frame gets the same value, so averaging the channels gives back the tone;
// frames truncates, so 1.0 s at 44100 Hz gives 44100 frames.
std::vector<float> sine(double frequency, double amplitude, double seconds, double rate,
                        int channels) {
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> out(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] =
                float(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
    return out;
}

// Feeds in tap-sized buffers and flushes, as a recognition task does.
std::vector<int16_t> convertAll(Resampler& r, const std::vector<float>& samples,
                                AudioFormat format) {
    std::vector<int16_t> out;
    // step counts floats, not frames: at 44100 Hz stereo each chunk is 2048 floats, so every
    // chunk, the shorter last one included, holds whole frames.
    const size_t step = 1024 * format.channelCount;
    for (size_t offset = 0; offset < samples.size(); offset += step) {
        const size_t n = std::min(step, samples.size() - offset);
        QString error;
        EXPECT_TRUE(r.convert({std::span(samples.data() + offset, n), format}, out, &error))
            << error.toStdString();
    }
    // flush adds what convert has not yet written, so the total can be compared with 16000.
    r.flush(out);
    return out;
}

} // namespace

TEST(Resampler, At16kHzConvertsToPcmWithClippingAndAveragesChannels) {
    Resampler r;
    std::vector<int16_t> out;
    const std::vector<float> mono{0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f};
    ASSERT_TRUE(r.convert({mono, {16000, 1}}, out, nullptr));
    // 0.5 scales to 16384 (0.5 × 32768), while 1.0 and 1.5 clip to 32767 and -1.5 to -32768.
    EXPECT_EQ(out, (std::vector<int16_t>{0, 16384, -16384, 32767, -32768, 32767, -32768}));

    out.clear();
    const std::vector<float> stereo{0.5f, -0.5f, 0.5f, 0.5f, 1.0f, 0.0f};
    ASSERT_TRUE(r.convert({stereo, {16000, 2}}, out, nullptr));
    r.flush(out);
    // The three frames average to (0.5 - 0.5) / 2 = 0, (0.5 + 0.5) / 2 = 0.5 → 16384 and (1.0 +
    // 0.0) / 2 = 0.5 → 16384.
    EXPECT_EQ(out, (std::vector<int16_t>{0, 16384, 16384}));
}

TEST(Resampler, OtherRatesBecome16kHzWithTheSameToneAndLoudness) {
    struct Case {
        double rate;
        int channels;
    };
    for (const Case c : {Case{48000, 1}, Case{44100, 2}, Case{8000, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz x" << c.channels);
        Resampler r;
        const std::vector<int16_t> out =
            convertAll(r, sine(440, 0.5, 1.0, c.rate, c.channels), {c.rate, c.channels});
        EXPECT_NEAR(double(out.size()), 16000.0, 2.0);

        // Away from the edges: the peak and the number of zero crossings of a 440 Hz tone.
        int peak = 0, crossings = 0;
        for (size_t i = 2000; i < 14000; ++i) {
            peak = std::max(peak, std::abs(int(out[i])));
            if ((out[i - 1] < 0) != (out[i] < 0))
                ++crossings;
        }
        // Amplitude 0.5 should come out as 16384, within 3 percent.
        EXPECT_NEAR(peak, 16384, 16384 * 0.03);
        // Two crossings per cycle: 2 × 440 × 12000 / 16000 = 660 over the 12000-sample window.
        EXPECT_NEAR(crossings, 2 * 440 * 12000 / 16000.0, 3);
    }
    // libsoxr is loaded only while a resampler needs it.
    EXPECT_FALSE(test::mappedInThisProcess("/libsoxr.so"));
}

TEST(Resampler, AFormatChangeMidStreamKeepsEveryEarlierSample) {
    Resampler r;
    std::vector<int16_t> out;
    const std::vector<float> first = sine(300, 0.3, 0.5, 48000, 1);
    const std::vector<float> second = sine(300, 0.3, 0.5, 16000, 1);
    ASSERT_TRUE(r.convert({first, {48000, 1}}, out, nullptr));
    ASSERT_TRUE(r.convert({second, {16000, 1}}, out, nullptr));
    r.flush(out);
    // Each half is 0.5 s, or 8000 samples at 16 kHz, so the total is 16000 only if nothing from
    // the 48 kHz part is lost at the switch.
    EXPECT_NEAR(double(out.size()), 16000.0, 2.0);
}

TEST(Resampler, RefusesAFormatWithoutAudio) {
    Resampler r;
    std::vector<int16_t> out;
    const std::vector<float> samples{0.1f, 0.2f};
    QString error;
    EXPECT_FALSE(r.convert({samples, {0, 1}}, out, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(out.empty());
}
