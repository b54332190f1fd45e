/*
 * Tests AudioConverter::convert, which reads an audio file and writes 16 kHz mono 16-bit WAV into
 * an open file descriptor, throwing TranscriptionError on failure. The fixture opens the output
 * through ExclusiveFile and turns a thrown error into its message, so each test compares a string
 * where empty means success. Cases cover several containers, rates and channel counts, channel
 * averaging, exact copying and clipping at 16 kHz, the reader's error text, and the accepted range
 * of sample rates.
 */
#include "AudioFixture.h"
#include "FakePaths.h"
#include "engine/AudioConverter.h"
#include "engine/TranscriptionError.h"
#include "platform/ExclusiveFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <sndfile.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class AudioConverterTest : public testing::Test {
protected:
    // Converts source into a new file; returns the error message, or empty on success.
    QString convert(const QString& source, const QString& output) {
        ExclusiveFile file(output);
        EXPECT_TRUE(file.isOpen()) << file.error().toStdString();
        try {
            AudioConverter::convert(source, file.fd());
        } catch (const TranscriptionError& e) {
            // Only TranscriptionError is caught; any other exception reaches gtest and fails the
            // test.
            return e.message();
        }
        return {};
    }
    QString path(const char* name) const { return paths.temporary + "/" + name; }

    FakePaths paths;
};

} // namespace

TEST_F(AudioConverterTest, AnyReadableFormatBecomes16kMono16BitWavOfTheSameLength) {
    struct Case {
        const char* name;
        int format;
        int rate;
        int channels;
        double seconds;
    };
    // Rates from 8 kHz to 96 kHz, one to six channels and four containers; the 16 kHz mono case
    // needs no rate change.
    const Case cases[] = {
        {"in.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 2, 1.0},
        {"in44.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1.5},
        {"in22.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 2.0},
        {"in8.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 2, 0.75},
        {"in96.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 96000, 6, 0.5},
        {"in16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = path(c.name), out = in + ".out.wav";
        ASSERT_TRUE(writeTone(in, c.format, c.rate, c.channels, c.seconds));
        ASSERT_EQ(convert(in, out), "");
        const AudioFacts facts = readAudio(out);
        ASSERT_TRUE(isTranscriptionWav(facts));
        // The length is kept: 0.75 s becomes 12000 frames and 1.5 s becomes 24000.
        EXPECT_EQ(facts.frames, std::llround(c.seconds * 16000));
        // Still the 440 Hz tone at half scale: 880 sign changes a second.
        EXPECT_NEAR(facts.zeroCrossings() / c.seconds, 880, 4);
        EXPECT_NEAR(facts.peak(), 0.5, 0.02);
        QFile header(out);
        ASSERT_TRUE(header.open(QIODevice::ReadOnly));
        // The output is a RIFF file whatever the source container.
        EXPECT_EQ(header.read(4), "RIFF");
    }
}

TEST_F(AudioConverterTest, ChannelsAreAveraged) {
    const double step = 2 * std::numbers::pi * 440.0 / 48000;
    const QString opposite = path("opposite.caf"), left = path("left.caf");
    // Left and right in opposite phase cancel out; a tone on one side only is halved.
    ASSERT_TRUE(writeAudio(
        opposite, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 2, 48000,
        [&](int c, long long i) { return float((c == 0 ? 0.8 : -0.8) * std::sin(step * i)); }));
    ASSERT_TRUE(
        writeAudio(left, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 2, 48000, [&](int c, long long i) {
            return float(c == 0 ? 0.8 * std::sin(step * i) : 0.0);
        }));
    ASSERT_EQ(convert(opposite, path("opposite.wav")), "");
    ASSERT_EQ(convert(left, path("left.wav")), "");
    // Averaging gives (0.8 - 0.8) / 2 = 0 for the opposite pair and (0.8 + 0) / 2 = 0.4 for the
    // left-only tone.
    EXPECT_LT(readAudio(path("opposite.wav")).peak(), 0.001);
    EXPECT_NEAR(readAudio(path("left.wav")).peak(), 0.4, 0.01);
}

TEST_F(AudioConverterTest, SixteenKilohertzMonoIsCopiedExactlyAndLoudAudioIsClipped) {
    const QString exact = path("exact.wav"), loud = path("loud.caf");
    ASSERT_TRUE(
        writeAudio(exact, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 4000,
                   [](int, long long i) { return float((i * 37 % 2001) - 1000) / 32768.f; }));
    ASSERT_TRUE(
        writeAudio(loud, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 16000, 1, 1600, [](int, long long i) {
            // A 100 Hz sine (160 samples a cycle at 16 kHz) at amplitude 1.5, peaking above full
            // scale.
            return float(1.5 * std::sin(2 * std::numbers::pi * i / 160.0));
        }));
    ASSERT_EQ(convert(exact, path("exact.out.wav")), "");
    ASSERT_EQ(convert(loud, path("loud.out.wav")), "");
    EXPECT_EQ(readAudio(path("exact.out.wav")).firstChannel, readAudio(exact).firstChannel);

    // Clipped at full scale instead of wrapping around to the other sign.
    const AudioFacts clipped = readAudio(path("loud.out.wav"));
    ASSERT_EQ(clipped.frames, 1600);
    // Samples 1 to 79 are the positive half cycle of the input, so each must stay above zero after
    // conversion.
    for (long long i = 1; i < 80; ++i)
        ASSERT_GT(clipped.firstChannel[size_t(i)], 0.0f) << i;
    EXPECT_NEAR(clipped.peak(), 1.0, 0.001);
}

TEST_F(AudioConverterTest, FailuresCarryTheReadersText) {
    const QString garbage = path("garbage.caf");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, '\x01'));
    }
    // readerErrorFor gives the reader's own message for the same file, which convert must pass on
    // unchanged; the missing file is checked the same way.
    const QString readerSays = readerErrorFor(garbage);
    ASSERT_FALSE(readerSays.isEmpty());
    EXPECT_EQ(convert(garbage, path("g.wav")), readerSays);
    EXPECT_EQ(convert(path("missing.caf"), path("m.wav")), readerErrorFor(path("missing.caf")));
}

// A header may claim any rate; outside what real audio uses, nothing is converted (at 1 Hz
// a short file would become gigabytes).
TEST_F(AudioConverterTest, SampleRatesOutsideTheRealRangeAreRefusedBeforeConverting) {
    // 1000 Hz and 768000 Hz are the accepted bounds; one below or above is refused with a message
    // naming the rate.
    const std::tuple<int, QString> cases[] = {
        {1, "Unsupported sample rate: 1 Hz."},
        {999, "Unsupported sample rate: 999 Hz."},
        {1000, ""},
        {768000, ""},
        {768001, "Unsupported sample rate: 768001 Hz."},
    };
    for (const auto& [rate, message] : cases) {
        SCOPED_TRACE(rate);
        const QString source = path("source.wav"), output = path("out.wav");
        // Both names are reused by every case, so the previous case's files are removed first.
        QFile::remove(source);
        QFile::remove(output);
        ASSERT_TRUE(writeAudio(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1,
                               std::max(1, rate / 100), [](int, long long) { return 0.25f; }));
        EXPECT_EQ(convert(source, output), message);
        // A refused rate leaves the output at zero bytes, so nothing was written before the check.
        if (!message.isEmpty())
            EXPECT_EQ(QFileInfo(output).size(), 0);
        else
            EXPECT_EQ(readAudio(output).frames, 160);
    }
}
