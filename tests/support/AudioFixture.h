#pragma once

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace quorvane::test {

// What a sound file holds, read back with libsndfile.
struct AudioFacts {
    bool opened = false;
    int format = 0; // SF_FORMAT_* major | subtype | endianness
    int sampleRate = 0;
    int channels = 0;
    long long frames = 0;
    std::vector<float> firstChannel; // normalised samples of channel 0
    double rms() const;
    double peak() const;
    // Sign changes of channel 0, a cheap frequency measure.
    int zeroCrossings() const;
};

// Writes `frames` frames; sample(channel, frame) gives each value in [-1, 1] (or beyond,
// for clipping tests). format is SF_FORMAT_* (e.g. SF_FORMAT_CAF | SF_FORMAT_FLOAT).
// Returns false when libsndfile refuses.
bool writeAudio(const QString& path, int format, int sampleRate, int channels, long long frames,
                const std::function<float(int channel, long long frame)>& sample);
// A 440 Hz sine at half scale on every channel.
bool writeTone(const QString& path, int format, int sampleRate, int channels, double seconds);
AudioFacts readAudio(const QString& path);
// Success when the file opened and is what the runtimes receive: WAV, signed 16-bit,
// 16000 Hz, one channel; otherwise a message naming what differs.
testing::AssertionResult isTranscriptionWav(const AudioFacts& facts);
// The text libsndfile gives for a file it cannot open (empty if it opens).
QString readerErrorFor(const QString& path);

} // namespace quorvane::test
