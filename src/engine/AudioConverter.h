#pragma once

#include <QString>
#include <vector>

namespace quorvane {

// Converts recordings to the audio the local runtimes read: a RIFF WAVE file of signed
// 16-bit little-endian samples, 16000 per second, one channel. Works block by block, so
// memory stays small whatever the length; channels are mixed down by averaging.
class AudioConverter {
public:
    static constexpr int outputSampleRate = 16000;
    // The sample rates read at all: a header claiming 1 Hz would otherwise be stretched
    // 16000-fold.
    static constexpr int minSampleRate = 1000;
    static constexpr int maxSampleRate = 768000;

    // Throws TranscriptionError "Unsupported sample rate: N Hz." outside the range above.
    static void checkSampleRate(long long rate);
    // Reads the header of the audio file at path before any work is done on it. Throws
    // TranscriptionError "Cannot read <shownName>: <reason>" when it is no audio file we
    // read, or the sample-rate refusal.
    static void checkSource(const QString& path, const QString& shownName);
    // The failure message when neither the reader nor the writer gives a reason.
    static QString fallbackMessage() { return QStringLiteral("Audio conversion failed."); }

    // Reads sourcePath (any format libsndfile reads) and writes the converted audio into
    // outputFd, an empty seekable file that stays open. Throws TranscriptionError with the
    // reader's or writer's own error text, the sample-rate refusal, or fallbackMessage().
    static void convert(const QString& sourcePath, int outputFd);
    // The same conversion into memory: 16 kHz mono samples in [-1, 1], for runtimes in
    // this process. Throws as convert does.
    static std::vector<float> convertToSamples(const QString& sourcePath);
};

} // namespace quorvane
