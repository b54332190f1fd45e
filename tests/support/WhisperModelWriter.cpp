/*
 * Writes a ggml whisper model file of random weights whose values depend only on the shape and the
 * seed. writeWhisperModel puts down the header, the mel filters and a short vocabulary, then every
 * tensor through a Writer. The Writer lays out each tensor's header and data and draws all random
 * values from one generator, so the order of the writes fixes the numbers. The decoder's
 * positional and end-of-text embeddings are shaped so decoding ends early, and a failed write
 * removes the file.
 */
#include "WhisperModelWriter.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace quorvane::test {
namespace {

constexpr std::uint32_t kMagic = 0x67676d6c; // "ggml"
constexpr std::int32_t kF32 = 0;
constexpr std::int32_t kF16 = 1;

// Cuts the float's 23-bit mantissa to 10 bits and rebases the exponent from a bias of 127 to 15;
// for 1.0f the exponent 127 becomes 15, the mantissa is 0, and the result is 0x3c00.
std::uint16_t toHalf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = int((bits >> 23) & 0xff) - 127 + 15;
    std::uint32_t mantissa = bits & 0x7fffffu;
    if (exponent <= 0)
        return std::uint16_t(sign); // too small for a normal half: zero
    if (exponent >= 31)
        return std::uint16_t(sign | 0x7bffu); // the largest finite half
    // 0x1000 is half the weight of the 13 bits about to be dropped, so the value rounds to nearest
    // with ties going up in magnitude; a carry into bit 23 means the mantissa overflowed, so the
    // exponent steps up with a zero mantissa.
    mantissa += 0x1000u;                      // round to nearest
    if (mantissa & 0x800000u)
        return std::uint16_t(sign | ((exponent + 1) << 10));
    return std::uint16_t(sign | (std::uint32_t(exponent) << 10) | (mantissa >> 13));
}

class Writer {
public:
    Writer(QFile& file, std::uint32_t seed)
        : file_(file)
        , random_(seed) {}

    // After the first short write ok_ stays false and every later write is skipped, so callers
    // check ok() once at the end.
    void raw(const void* data, qint64 bytes) {
        if (ok_ && file_.write(static_cast<const char*>(data), bytes) != bytes)
            ok_ = false;
    }
    void int32(std::int32_t v) { raw(&v, sizeof v); }
    bool ok() const { return ok_; }

    // One tensor: its header, then `count` values; weights are uniform in
    // [-scale, scale] around `centre`.
    void tensor(const std::string& name, std::vector<std::int32_t> dims, std::int32_t type,
                float centre, float scale) {
        // Header order: dimension count, name length, type, each dimension, then the name bytes
        // and the data; count is the product of the dimensions, so {32, 128} gives 4096 values.
        int32(std::int32_t(dims.size()));
        int32(std::int32_t(name.size()));
        int32(type);
        std::int64_t count = 1;
        for (std::int32_t d : dims) {
            int32(d);
            count *= d;
        }
        raw(name.data(), qint64(name.size()));
        std::uniform_real_distribution<float> spread(-scale, scale);
        if (type == kF32) {
            std::vector<float> values(static_cast<size_t>(count));
            for (float& v : values)
                v = centre + spread(random_);
            raw(values.data(), qint64(values.size() * sizeof(float)));
        } else {
            std::vector<std::uint16_t> values(static_cast<size_t>(count));
            for (std::uint16_t& v : values)
                v = toHalf(centre + spread(random_));
            raw(values.data(), qint64(values.size() * sizeof(std::uint16_t)));
        }
    }

    // A tensor of 16-bit or 32-bit values given in full.
    void tensor(const std::string& name, std::vector<std::int32_t> dims, std::int32_t type,
                const std::vector<float>& values) {
        // Same header as the random overload; values must hold the product of dims entries, since
        // only values.size() values are written.
        int32(std::int32_t(dims.size()));
        int32(std::int32_t(name.size()));
        int32(type);
        for (std::int32_t d : dims)
            int32(d);
        raw(name.data(), qint64(name.size()));
        if (type == kF32) {
            raw(values.data(), qint64(values.size() * sizeof(float)));
            return;
        }
        std::vector<std::uint16_t> halves(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            halves[i] = toHalf(values[i]);
        raw(halves.data(), qint64(halves.size() * sizeof(std::uint16_t)));
    }
    // Draws from the same generator as the tensors, so calling it shifts the values of every
    // tensor written after it.
    std::vector<float> uniform(size_t count, float scale) {
        std::uniform_real_distribution<float> spread(-scale, scale);
        std::vector<float> values(count);
        for (float& v : values)
            v = spread(random_);
        return values;
    }

    std::mt19937& random() { return random_; }

private:
    QFile& file_;
    std::mt19937 random_;
    bool ok_ = true;
};

// Replaces only the first "%d": ("encoder.blocks.%d", 2) gives "encoder.blocks.2", and a pattern
// without it comes back unchanged.
std::string named(const char* pattern, int layer) {
    std::string name(pattern);
    const auto at = name.find("%d");
    if (at != std::string::npos)
        name.replace(at, 2, std::to_string(layer));
    return name;
}

} // namespace

bool writeWhisperModel(const QString& path, const WhisperModelShape& s, std::uint32_t seed,
                       QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // After the magic number the header repeats the state size and head count for the audio and
    // text halves and ends with kF16.
    Writer w(file, seed);
    const std::int32_t audioContext = 1500;
    const std::int32_t n = s.state;
    const std::int32_t header[] = {s.vocabulary,  audioContext,  n,   s.heads,
                                   s.audioLayers, s.textContext, n,   s.heads,
                                   s.textLayers,  s.mels,        kF16};
    w.raw(&kMagic, sizeof kMagic);
    for (std::int32_t v : header)
        w.int32(v);

    // Mel filters: mels x 201 FFT bins of small positive weights.
    const std::int32_t fftBins = 201;
    w.int32(s.mels);
    w.int32(fftBins);
    std::uniform_real_distribution<float> filter(0.0f, 0.02f);
    // For the default 80 mels this is 80 × 201 = 16080 floats in [0, 0.02).
    std::vector<float> filters(size_t(s.mels) * fftBins);
    for (float& f : filters)
        f = filter(w.random());
    w.raw(filters.data(), qint64(filters.size() * sizeof(float)));

    // A short vocabulary: the space (whisper.cpp looks it up by name) and plain words;
    // whisper.cpp fills in the rest.
    w.int32(s.listedWords);
    // Each word is written as its byte length and then its bytes, with no terminator: first a lone
    // space, then " word1", " word2" and so on.
    for (int i = 0; i < s.listedWords; ++i) {
        const std::string word = i == 0 ? std::string(" ") : " word" + std::to_string(i);
        w.int32(std::int32_t(word.size()));
        w.raw(word.data(), qint64(word.size()));
    }

    // A uniform spread over [-a, a] has variance a²/3, so a = sqrt(3/n) gives variance 1/n; for n
    // = 32 that is about 0.306.
    const float weight = std::sqrt(3.0f / float(n));
    const float small = 0.02f;
    auto norm = [&](const std::string& base) {
        w.tensor(base + ".weight", {n}, kF32, 1.0f, 0.0f);
        w.tensor(base + ".bias", {n}, kF32, 0.0f, 0.0f);
    };
    // Scaled by the input width in the same way as weight, so the 4n-wide input of mlp.2 gets a
    // smaller spread than mlp.0; the key projection is the one written without a bias.
    auto linear = [&](const std::string& base, std::int32_t in, std::int32_t out, bool bias) {
        w.tensor(base + ".weight", {in, out}, kF16, 0.0f, std::sqrt(3.0f / float(in)));
        if (bias)
            w.tensor(base + ".bias", {out}, kF32, 0.0f, small);
    };
    auto attention = [&](const std::string& base) {
        linear(base + ".query", n, n, true);
        linear(base + ".key", n, n, false);
        linear(base + ".value", n, n, true);
        linear(base + ".out", n, n, true);
    };
    auto mlp = [&](const std::string& base) {
        norm(base + ".mlp_ln");
        linear(base + ".mlp.0", n, 4 * n, true);
        linear(base + ".mlp.2", 4 * n, n, true);
    };

    w.tensor("encoder.positional_embedding", {n, audioContext}, kF32, 0.0f, small);
    w.tensor("encoder.conv1.weight", {3, s.mels, n}, kF16, 0.0f, weight);
    w.tensor("encoder.conv1.bias", {1, n}, kF32, 0.0f, small);
    w.tensor("encoder.conv2.weight", {3, n, n}, kF16, 0.0f, weight);
    w.tensor("encoder.conv2.bias", {1, n}, kF32, 0.0f, small);
    norm("encoder.ln_post");
    for (int i = 0; i < s.audioLayers; ++i) {
        const std::string block = named("encoder.blocks.%d", i);
        mlp(block);
        norm(block + ".attn_ln");
        attention(block + ".attn");
    }
    // Random weights would decode to the end of the context, five beams at six temperatures:
    // minutes. So from the eighth position on (after the four prompt tokens and three
    // words) the decoder's input carries a direction `d` that the end-of-text token's
    // embedding (tied to the output) answers strongly; before it, the end is as unlikely as
    // any word.
    std::vector<float> direction(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        direction[size_t(i)] = i % 2 ? -1.0f : 1.0f;
    // Laid out as one row of n values per position, matching the {n, textContext} dims, so
    // position p starts at p * n.
    std::vector<float> positions = w.uniform(size_t(n) * size_t(s.textContext), small);
    for (int p = 7; p < s.textContext; ++p)
        for (int i = 0; i < n; ++i)
            positions[size_t(p) * size_t(n) + size_t(i)] += 10.0f * direction[size_t(i)];
    w.tensor("decoder.positional_embedding", {n, s.textContext}, kF32, positions);
    std::vector<float> tokens = w.uniform(size_t(n) * size_t(s.vocabulary), weight);
    // With the default vocabulary of 51864 this picks 50256, whose row starts at 50256 × n in
    // tokens.
    const int endOfText = s.vocabulary >= 51865 ? 50257 : 50256;
    // The row's dot product with direction is 2/sqrt(n) × n = 2·sqrt(n), about 11.3 for n = 32,
    // and ten times that against a position carrying the added direction.
    for (int i = 0; i < n; ++i)
        tokens[size_t(endOfText) * size_t(n) + size_t(i)] =
            2.0f / std::sqrt(float(n)) * direction[size_t(i)];
    w.tensor("decoder.token_embedding.weight", {n, s.vocabulary}, kF16, tokens);
    norm("decoder.ln");
    for (int i = 0; i < s.textLayers; ++i) {
        const std::string block = named("decoder.blocks.%d", i);
        mlp(block);
        norm(block + ".attn_ln");
        attention(block + ".attn");
        norm(block + ".cross_attn_ln");
        attention(block + ".cross_attn");
    }
    // On a failed write or flush the partial file is closed and removed, so no truncated model is
    // left at path.
    if (!w.ok() || !file.flush()) {
        if (error)
            *error = file.errorString();
        file.close();
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace quorvane::test
