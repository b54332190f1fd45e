#pragma once

#include <QString>

namespace quorvane {

// Converts recordings to the audio the local runtimes read: a RIFF WAVE file of signed
// 16-bit little-endian samples, 16000 per second, one channel. Works block by block, so
// memory stays small whatever the length; channels are mixed down by averaging.
class AudioConverter {
public:
    static constexpr int outputSampleRate = 16000;
    // The failure message when neither the reader nor the writer gives a reason.
    static QString fallbackMessage() { return QStringLiteral("Audio conversion failed."); }

    // Reads sourcePath (any format libsndfile reads) and writes the converted audio into
    // outputFd, an empty seekable file that stays open. Throws TranscriptionError with the
    // reader's or writer's own error text, or fallbackMessage().
    static void convert(const QString& sourcePath, int outputFd);
};

} // namespace quorvane
