/*
 * Checks a whisper.cpp ggml model file by walking its whole structure without loading any weights.
 * It reads the magic number and eleven header integers checked against whisper shapes, skips the
 * mel filter block by its computed size, and scans the vocabulary for a one-byte space word. It
 * then reads each tensor header and skips that tensor's data by its computed byte size. Reader
 * does bounded preads at its own offset, so no read or skip passes the stated length. Any failure
 * stores a reason through fail and returns nullopt; success returns the Layout with its tensor
 * count and total weight bytes.
 */
#include "engine/WhisperModelFile.h"

#include "platform/UniqueFd.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

constexpr std::uint32_t kMagic = 0x67676d6c; // "ggml"

// Bytes per block and elements per block of the ggml tensor types a whisper file may hold.
struct TypeSize {
    int bytes;
    int elements;
};
// Maps a ggml type id to its block geometry; an unlisted id returns nullopt, which rejects the
// tensor header. Example: Q4_0 stores 32 elements in 18 bytes, so 4096 elements take 4096 / 32 *
// 18 = 2304 bytes.
std::optional<TypeSize> typeSize(std::int32_t type) {
    switch (type) {
    case 0:
        return TypeSize{4, 1}; // F32
    case 1:
        return TypeSize{2, 1}; // F16
    case 2:
        return TypeSize{18, 32}; // Q4_0
    case 3:
        return TypeSize{20, 32}; // Q4_1
    case 6:
        return TypeSize{22, 32}; // Q5_0
    case 7:
        return TypeSize{24, 32}; // Q5_1
    case 8:
        return TypeSize{34, 32}; // Q8_0
    case 10:
        return TypeSize{84, 256}; // Q2_K
    case 11:
        return TypeSize{110, 256}; // Q3_K
    case 12:
        return TypeSize{144, 256}; // Q4_K
    case 13:
        return TypeSize{176, 256}; // Q5_K
    case 14:
        return TypeSize{210, 256}; // Q6_K
    case 30:
        return TypeSize{2, 1}; // BF16
    default:
        return std::nullopt;
    }
}

// Sequential reader that uses pread at its own offset, so the descriptor's file position never
// moves; the caller's length, not the real file, bounds every read and skip.
class Reader {
public:
    Reader(int fd, std::int64_t length)
        : fd_(fd)
        , length_(length) {}

    bool read(void* out, std::int64_t bytes) {
        // Comparing against length_ - offset_ cannot overflow, because offset_ never exceeds
        // length_.
        if (bytes < 0 || bytes > length_ - offset_)
            return false;
        auto* p = static_cast<char*>(out);
        std::int64_t done = 0;
        while (done < bytes) {
            // pread may return fewer bytes than asked, so the loop continues at the advanced
            // position.
            const ssize_t n = ::pread(fd_, p + done, size_t(bytes - done), off_t(offset_ + done));
            // An interrupted call retries; zero (end of file before length) or any other error
            // fails the read.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        // The offset advances only after the whole read succeeded.
        offset_ += bytes;
        return true;
    }
    bool int32(std::int32_t& value) { return read(&value, sizeof value); }
    // Advances without touching the file; only the length bound is checked.
    bool skip(std::int64_t bytes) {
        if (bytes < 0 || bytes > length_ - offset_)
            return false;
        offset_ += bytes;
        return true;
    }
    // Parsing ends only when the tensors consume exactly the given length.
    bool atEnd() const { return offset_ == length_; }

private:
    int fd_;
    std::int64_t length_;
    std::int64_t offset_ = 0;
};

// Stores the reason only when the caller asked for one; whyNot may be null.
bool fail(QString* whyNot, const QString& why) {
    if (whyNot)
        *whyNot = why;
    return false;
}

bool inRange(std::int32_t v, std::int32_t low, std::int32_t high) {
    return v >= low && v <= high;
}

} // namespace

std::optional<WhisperModelFile::Layout> WhisperModelFile::read(const QString& path,
                                                               QString* whyNot) {
    // UniqueFd closes the descriptor on every return path.
    const UniqueFd fd{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    // The errno of the failed open or fstat becomes the reason text.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        fail(whyNot, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    // Anything but a regular file is refused before reading, since its fstat size is used as the
    // length.
    if (!S_ISREG(st.st_mode)) {
        fail(whyNot, QStringLiteral("it is not a file"));
        return std::nullopt;
    }
    return read(fd.get(), st.st_size, whyNot);
}

std::optional<WhisperModelFile::Layout> WhisperModelFile::read(int fd, std::int64_t length,
                                                               QString* whyNot) {
    Reader in(fd, length);
    const QString ends = QStringLiteral("it ends early");
    std::uint32_t magic = 0;
    // A file too short for the magic and a wrong magic both get the same reason.
    if (!in.read(&magic, sizeof magic) || magic != kMagic) {
        fail(whyNot, QStringLiteral("it is no whisper.cpp model"));
        return std::nullopt;
    }

    // Eleven header integers in fixed order, named below by the structured binding.
    std::int32_t h[11] = {};
    for (std::int32_t& v : h) {
        if (!in.int32(v)) {
            fail(whyNot, ends);
            return std::nullopt;
        }
    }
    const auto [vocab, audioCtx, audioState, audioHead, audioLayers, textCtx, textState, textHead,
                textLayers, mels, ftype] = h;
    (void)ftype; // whisper.cpp refuses an unknown one itself
    // English-only models have 51864 tokens, multilingual ones 51865 or 51866; the
    // encoder reads 30 s windows of 1500 positions; the decoder holds 448 tokens.
    const bool shapeOk =
        inRange(vocab, 51864, 51866) && audioCtx == 1500 && inRange(audioState, 1, 8192) &&
        inRange(audioHead, 1, 256) && audioState % audioHead == 0 && inRange(audioLayers, 1, 128) &&
        inRange(textCtx, 8, 448) && textState == audioState && inRange(textHead, 1, 256) &&
        textState % textHead == 0 && inRange(textLayers, 1, 128) && (mels == 80 || mels == 128);
    if (!shapeOk) {
        fail(whyNot, QStringLiteral("its header names dimensions no whisper model has"));
        return std::nullopt;
    }

    std::int32_t filterMels = 0, filterFft = 0;
    if (!in.int32(filterMels) || !in.int32(filterFft)) {
        fail(whyNot, ends);
        return std::nullopt;
    }
    // The filter matrix is skipped at 4 bytes per value; the bounds keep it to at most 256 * 4096
    // * 4 = 4194304 bytes, computed in 64 bits.
    if (!inRange(filterMels, 1, 256) || !inRange(filterFft, 1, 4096) ||
        !in.skip(std::int64_t(filterMels) * filterFft * 4)) {
        fail(whyNot, QStringLiteral("its mel filters are damaged"));
        return std::nullopt;
    }

    std::int32_t words = 0;
    // The word list may be shorter than vocab but never longer or negative.
    if (!in.int32(words) || !inRange(words, 0, vocab)) {
        fail(whyNot, QStringLiteral("its vocabulary is damaged"));
        return std::nullopt;
    }
    // whisper.cpp looks the space up by name when it decodes.
    bool space = false;
    for (std::int32_t i = 0; i < words; ++i) {
        std::uint32_t wordLength = 0;
        char first = 0;
        // Each word is a 32-bit length and its bytes, capped at 1024; only one-byte words are
        // read, to spot the space, and the short-circuit order makes exactly one of read or skip
        // run.
        if (!in.read(&wordLength, sizeof wordLength) || wordLength > 1024 ||
            (wordLength == 1 && !in.read(&first, 1)) || (wordLength != 1 && !in.skip(wordLength))) {
            fail(whyNot, QStringLiteral("its vocabulary is damaged"));
            return std::nullopt;
        }
        space = space || (wordLength == 1 && first == ' ');
    }
    if (!space) {
        fail(whyNot, QStringLiteral("its vocabulary has no space"));
        return std::nullopt;
    }

    Layout layout;
    layout.vocabularySize = vocab;
    layout.audioState = audioState;
    layout.audioLayers = audioLayers;
    layout.textLayers = textLayers;
    layout.mels = mels;
    // Example: 4 audio layers and 4 text layers give 7 + 60 + 4 + 96 = 167 expected tensors.
    const int expected = 7 + 15 * audioLayers + 4 + 24 * textLayers;
    std::set<std::string> names;
    // Tensor records follow until the reader stands exactly at length; a record crossing it fails.
    while (!in.atEnd()) {
        std::int32_t dims = 0, nameLength = 0, type = 0;
        if (!in.int32(dims) || !in.int32(nameLength) || !in.int32(type)) {
            fail(whyNot, ends);
            return std::nullopt;
        }
        const auto size = typeSize(type);
        // Dimensions must be 1 to 4, the name 1 to 255 bytes, and the type one typeSize knows.
        if (!inRange(dims, 1, 4) || !inRange(nameLength, 1, 255) || !size) {
            fail(whyNot, QStringLiteral("a tensor's header is damaged"));
            return std::nullopt;
        }
        std::int64_t elements = 1;
        std::int32_t first = 0;
        for (int i = 0; i < dims; ++i) {
            std::int32_t ne = 0;
            if (!in.int32(ne)) {
                fail(whyNot, ends);
                return std::nullopt;
            }
            if (i == 0)
                first = ne;
            // Checked after each factor: a product of at most 0x7fffffff times a factor of at most
            // 0x7fffffff fits in 64 bits, so the limit test runs before any overflow.
            elements *= ne;
            // whisper.cpp counts elements in 32 bits.
            if (ne < 1 || elements > 0x7fffffff) {
                fail(whyNot, QStringLiteral("a tensor's header is damaged"));
                return std::nullopt;
            }
        }
        std::string name(size_t(nameLength), '\0');
        if (!in.read(name.data(), nameLength)) {
            fail(whyNot, ends);
            return std::nullopt;
        }
        // Duplicate names are refused, as is a first dimension that is not a whole number of
        // blocks. Example: a Q8_0 tensor whose first dimension is 100 fails, since 100 % 32 = 4.
        if (!names.insert(name).second || first % size->elements != 0) {
            fail(whyNot,
                 QStringLiteral("the tensor %1 is damaged").arg(QString::fromStdString(name)));
            return std::nullopt;
        }
        // Whole blocks make the division exact; e.g. F16 [384, 1500] is 576000 elements, 1152000
        // bytes.
        const std::int64_t bytes = elements / size->elements * size->bytes;
        if (!in.skip(bytes)) {
            fail(whyNot,
                 QStringLiteral("it ends inside the tensor %1").arg(QString::fromStdString(name)));
            return std::nullopt;
        }
        layout.weightBytes += bytes;
        ++layout.tensors;
    }
    // Example: a file cut cleanly after 160 of 167 tensors gives "it holds 160 of the model's 167
    // tensors".
    if (layout.tensors != expected) {
        fail(whyNot, QStringLiteral("it holds %1 of the model's %2 tensors")
                         .arg(layout.tensors)
                         .arg(expected));
        return std::nullopt;
    }
    return layout;
}

} // namespace quorvane
