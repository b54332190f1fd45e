#pragma once

#include <QString>
#include <cstdint>

namespace quorvane::test {

// The dimensions of a whisper model file the tests write (the ggml format whisper.cpp's
// loader reads). The weights are random: the model hears nothing, but its text is the
// same for the same file, audio and decoding settings.
struct WhisperModelShape {
    std::int32_t vocabulary = 51864; // English-only; whisper.cpp names the words not listed
    std::int32_t state = 32;
    std::int32_t heads = 2;
    std::int32_t audioLayers = 1;
    std::int32_t textLayers = 1;
    std::int32_t mels = 80;
    std::int32_t textContext = 448;
    std::int32_t listedWords = 300; // the words written in the file's vocabulary

    // About 3.6 MB: for the tests.
    static WhisperModelShape tiny() { return {}; }
    // The dimensions of the base English model (16-bit weights, about 148 MB).
    static WhisperModelShape base() { return {51864, 512, 8, 6, 6, 80, 448, 300}; }
};

// Writes a model of `shape` with weights drawn from `seed` to path (replacing a file
// there). Returns false with the reason in `error` when the file cannot be written.
bool writeWhisperModel(const QString& path, const WhisperModelShape& shape, std::uint32_t seed,
                       QString* error = nullptr);

} // namespace quorvane::test
