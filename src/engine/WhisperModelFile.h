#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace quorvane {

// Reads the layout of a whisper.cpp model file (the ggml format whisper.cpp's loader
// reads) without its weights, and says whether the loader may be given it: whisper.cpp
// trusts every count and length in the file, so a truncated or damaged file would make
// it read past its buffers or allocate without bound.
class WhisperModelFile {
public:
    struct Layout {
        std::int32_t vocabularySize = 0; // the model's (hparams), not the file's word list
        std::int32_t audioState = 0;
        std::int32_t audioLayers = 0;
        std::int32_t textLayers = 0;
        std::int32_t mels = 0;
        int tensors = 0;
        std::int64_t weightBytes = 0;
    };

    // The layout of the file at path, or the reason it cannot be loaded, in words for
    // the user ("it ends inside the tensor decoder.token_embedding.weight"). Never throws.
    static std::optional<Layout> read(const QString& path, QString* whyNot);
    // The same on an open descriptor, read with pread from offset 0; the file's length
    // is `length`.
    static std::optional<Layout> read(int fd, std::int64_t length, QString* whyNot);
};

} // namespace quorvane
