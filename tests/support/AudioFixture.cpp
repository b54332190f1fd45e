/*
 * Writes and reads sound files with libsndfile for audio tests. writeAudio fills interleaved
 * 4096-frame blocks from a per-sample callback, and writeTone feeds it a sine. readAudio keeps
 * only channel 0 in AudioFacts, whose rms, peak and zeroCrossings then measure it.
 * isTranscriptionWav and readerErrorFor turn a file's properties or open error into test results.
 */
#include "AudioFixture.h"

#include <QFile>
#include <cmath>
#include <numbers>
#include <sndfile.h>

namespace quorvane::test {

testing::AssertionResult isTranscriptionWav(const AudioFacts& facts) {
    if (!facts.opened)
        return testing::AssertionFailure() << "the file does not open";
    // The format must equal WAV | PCM_16 exactly, so any added endianness bit also fails.
    if (facts.format == (SF_FORMAT_WAV | SF_FORMAT_PCM_16) && facts.sampleRate == 16000 &&
        facts.channels == 1)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "format 0x" << std::hex << facts.format << std::dec << ", " << facts.sampleRate
           << " Hz, " << facts.channels << " channels";
}

double AudioFacts::rms() const {
    double sum = 0;
    for (float s : firstChannel)
        sum += double(s) * s;
    // Empty audio gives 0 rather than dividing by zero.
    return firstChannel.empty() ? 0.0 : std::sqrt(sum / double(firstChannel.size()));
}

double AudioFacts::peak() const {
    double p = 0;
    for (float s : firstChannel)
        p = std::max(p, double(std::fabs(s)));
    return p;
}

// Zero counts as non-negative; a 440 Hz sine lasting 1 s changes sign about 880 times.
int AudioFacts::zeroCrossings() const {
    int n = 0;
    for (size_t i = 1; i < firstChannel.size(); ++i)
        if ((firstChannel[i - 1] < 0) != (firstChannel[i] < 0))
            ++n;
    return n;
}

bool writeAudio(const QString& path, int format, int sampleRate, int channels, long long frames,
                const std::function<float(int, long long)>& sample) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    // Frames are interleaved, so sample c of frame i sits at index i * channels + c.
    std::vector<float> block(size_t(4096) * channels);
    for (long long done = 0; done < frames;) {
        const long long n = std::min<long long>(4096, frames - done);
        for (long long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                block[size_t(i * channels + c)] = sample(c, done + i);
        sf_writef_float(f, block.data(), n);
        done += n;
    }
    return sf_close(f) == 0;
}

bool writeTone(const QString& path, int format, int sampleRate, int channels, double seconds) {
    // At 16000 Hz the phase advances 2π·440/16000 ≈ 0.173 radians per frame, with amplitude 0.5.
    const double step = 2 * std::numbers::pi * 440.0 / sampleRate;
    return writeAudio(path, format, sampleRate, channels, std::llround(seconds * sampleRate),
                      [&](int, long long i) { return float(0.5 * std::sin(step * double(i))); });
}

AudioFacts readAudio(const QString& path) {
    AudioFacts facts;
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return facts;
    facts.opened = true;
    facts.format = info.format;
    facts.sampleRate = info.samplerate;
    facts.channels = info.channels;
    facts.frames = info.frames;
    // The whole file is read interleaved, then every channels-th value, starting at index 0, is
    // kept as channel 0.
    std::vector<float> all(size_t(info.frames) * info.channels);
    sf_readf_float(f, all.data(), info.frames);
    for (long long i = 0; i < info.frames; ++i)
        facts.firstChannel.push_back(all[size_t(i * info.channels)]);
    sf_close(f);
    return facts;
}

QString readerErrorFor(const QString& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (f) {
        sf_close(f);
        return {};
    }
    // A null handle asks libsndfile for the error of the last failed open.
    return QString::fromLocal8Bit(sf_strerror(nullptr)).trimmed();
}

} // namespace quorvane::test
