#include "engine/AudioConverter.h"

#include "platform/MonoResampler.h"

#include "engine/TranscriptionError.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <memory>
#include <sndfile.h>
#include <type_traits>
#include <vector>

namespace quorvane {
namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// About 128 KiB of interleaved input per block, whatever the channel count; a short file
// gets a block no longer than itself (but not so short that reading goes frame by frame
// when its header understates its length).
constexpr sf_count_t kBlockSamples = 32768;
constexpr sf_count_t kMinBlockFrames = 1024;

[[noreturn]] void fail(const char* reason) {
    if (reason && *reason)
        throw TranscriptionError(QString::fromLocal8Bit(reason).trimmed());
    throw TranscriptionError(AudioConverter::fallbackMessage());
}

[[noreturn]] void failWith(SNDFILE* file) {
    fail(sf_strerror(file));
}

// Writes the 16 kHz mono block; libsndfile turns the floats into clipped 16-bit samples.
void writeBlock(SNDFILE* out, const float* samples, size_t count) {
    if (count == 0)
        return;
    const auto n = static_cast<sf_count_t>(count);
    if (sf_writef_float(out, samples, n) != n)
        failWith(out);
}

// Where the converted 16 kHz mono blocks go: the WAV file, or memory.
using BlockWriter = std::function<void(const float*, size_t)>;

// Feeds mono input through the resampler (when there is one) and writes what comes out.
class MonoSink {
public:
    MonoSink(BlockWriter out, int inputRate)
        : out_(std::move(out)) {
        if (inputRate == AudioConverter::outputSampleRate)
            return;
        QString why;
        resampler_ = MonoResampler::create(inputRate, AudioConverter::outputSampleRate, &why);
        if (!resampler_)
            fail(why.toLocal8Bit().constData());
    }

    void push(const float* samples, size_t count) {
        if (!resampler_) {
            out_(samples, count);
            return;
        }
        QString why;
        if (!resampler_->process(samples, count, out_, &why))
            fail(why.toLocal8Bit().constData());
    }

    // Drains the resampler's tail after the last input.
    void finish() {
        QString why;
        if (resampler_ && !resampler_->drain(out_, &why))
            fail(why.toLocal8Bit().constData());
    }

private:
    BlockWriter out_;
    std::unique_ptr<MonoResampler> resampler_;
};

} // namespace

void AudioConverter::checkSampleRate(long long rate) {
    if (rate < minSampleRate || rate > maxSampleRate)
        throw TranscriptionError(QStringLiteral("Unsupported sample rate: %1 Hz.").arg(rate));
}

void AudioConverter::checkSource(const QString& path, const QString& shownName) {
    SF_INFO info{};
    const SndfilePtr file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    QString reason;
    if (!file)
        reason = QString::fromLocal8Bit(sf_strerror(nullptr)).trimmed();
    else if (info.channels <= 0)
        reason = QStringLiteral("it holds no audio");
    if (reason.isEmpty()) {
        checkSampleRate(info.samplerate);
        return;
    }
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    throw TranscriptionError(QStringLiteral("Cannot read ") + shownName + QStringLiteral(": ") +
                             reason);
}

namespace {

// Opens sourcePath for reading; throws when it is no audio we convert.
SndfilePtr openSource(const QString& sourcePath, SF_INFO& inInfo) {
    SndfilePtr in(sf_open(QFile::encodeName(sourcePath).constData(), SFM_READ, &inInfo));
    if (!in)
        failWith(nullptr);
    if (inInfo.channels <= 0)
        fail(nullptr);
    AudioConverter::checkSampleRate(inInfo.samplerate);
    return in;
}

// Reads the open source block by block, mixes it down to mono and hands 16 kHz blocks to
// `out`.
void convertInto(const SndfilePtr& in, const SF_INFO& inInfo, BlockWriter out) {
    const int channels = inInfo.channels;
    const sf_count_t blockFrames = std::min(std::max(inInfo.frames, kMinBlockFrames),
                                            std::max<sf_count_t>(1, kBlockSamples / channels));
    std::vector<float> interleaved(static_cast<size_t>(blockFrames * channels));
    std::vector<float> mono(static_cast<size_t>(blockFrames));
    MonoSink sink(std::move(out), inInfo.samplerate);
    for (;;) {
        const sf_count_t frames = sf_readf_float(in.get(), interleaved.data(), blockFrames);
        if (frames <= 0) {
            if (sf_error(in.get()) != SF_ERR_NO_ERROR)
                failWith(in.get());
            break;
        }
        const float* data = interleaved.data();
        if (channels == 1) {
            sink.push(data, size_t(frames));
            continue;
        }
        const float scale = 1.0f / float(channels);
        for (sf_count_t f = 0; f < frames; ++f) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += data[c];
            mono[size_t(f)] = sum * scale;
            data += channels;
        }
        sink.push(mono.data(), size_t(frames));
    }
    sink.finish();
}

} // namespace

void AudioConverter::convert(const QString& sourcePath, int outputFd) {
    SF_INFO inInfo{};
    const SndfilePtr in = openSource(sourcePath, inInfo);
    SF_INFO outInfo{};
    outInfo.samplerate = outputSampleRate;
    outInfo.channels = 1;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SndfilePtr out(sf_open_fd(outputFd, SFM_WRITE, &outInfo, SF_FALSE));
    if (!out)
        failWith(nullptr);
    sf_command(out.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    convertInto(in, inInfo, [file = out.get()](const float* samples, size_t count) {
        writeBlock(file, samples, count);
    });
    // Closing writes the final header sizes; a failure there leaves a broken file.
    if (const int rc = sf_close(out.release()); rc != 0)
        fail(sf_error_number(rc));
}

std::vector<float> AudioConverter::convertToSamples(const QString& sourcePath) {
    SF_INFO inInfo{};
    const SndfilePtr in = openSource(sourcePath, inInfo);
    std::vector<float> samples;
    // The header's length is a hint (a damaged one may claim hours): ten minutes at most.
    if (inInfo.frames > 0) {
        const double expected = double(inInfo.frames) * outputSampleRate / inInfo.samplerate;
        samples.reserve(size_t(std::min(expected, 600.0 * outputSampleRate)) + 64);
    }
    convertInto(in, inInfo, [&samples](const float* block, size_t count) {
        // As the 16-bit file would hold them: clipped to full scale.
        for (size_t i = 0; i < count; ++i)
            samples.push_back(std::clamp(block[i], -1.0f, 1.0f));
    });
    return samples;
}

} // namespace quorvane
