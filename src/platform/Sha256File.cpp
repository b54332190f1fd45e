/*
 * Computes SHA-256 with OpenSSL's EVP functions, which are looked up in a libcrypto loaded on
 * first use. crypto() resolves the function table once and returns null when any function is
 * missing. Sha256Stream makes and initializes one digest context from that table, update feeds it
 * bytes, and finishHex finalizes the digest and hex-encodes it. sha256Hex streams a whole file
 * descriptor through a Sha256Stream in 1 MiB positional reads, checking the stop callback before
 * each read.
 */
#include "platform/Sha256File.h"

#include "platform/LoadedLibrary.h"

#include <cerrno>
#include <cstring>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

namespace quorvane {
namespace {

// The read buffer is 1 MiB and is allocated once per sha256Hex call.
constexpr size_t kChunk = 1024 * 1024;

// OpenSSL's digest functions, from libcrypto loaded the first time a hash is made: the
// program needs it only while a download is verified, and loading it at start costs every
// run its relocations (some 1.4 MB resident).
struct Crypto {
    LoadedLibrary library{"libcrypto.so.3"};
    decltype(&EVP_MD_CTX_new) newContext =
        library.function<decltype(&EVP_MD_CTX_new)>("EVP_MD_CTX_new");
    decltype(&EVP_MD_CTX_free) freeContext =
        library.function<decltype(&EVP_MD_CTX_free)>("EVP_MD_CTX_free");
    decltype(&EVP_sha256) sha256 = library.function<decltype(&EVP_sha256)>("EVP_sha256");
    decltype(&EVP_DigestInit_ex) init =
        library.function<decltype(&EVP_DigestInit_ex)>("EVP_DigestInit_ex");
    decltype(&EVP_DigestUpdate) update =
        library.function<decltype(&EVP_DigestUpdate)>("EVP_DigestUpdate");
    decltype(&EVP_DigestFinal_ex) final =
        library.function<decltype(&EVP_DigestFinal_ex)>("EVP_DigestFinal_ex");

    bool complete() const { return newContext && freeContext && sha256 && init && update && final; }
};

// Null when libcrypto or one of its functions is missing. Never unloaded: hashes may be under
// way on other threads.
const Crypto* crypto() {
    // A function-local static is initialized once, even when several threads call for the first
    // time together, so they all share one load.
    static const Crypto loaded;
    return loaded.complete() ? &loaded : nullptr;
}

} // namespace

Sha256Stream::Sha256Stream() {
    const Crypto* c = crypto();
    if (!c)
        return;
    EVP_MD_CTX* context = c->newContext();
    // If initialization fails, the context is freed and context_ stays null, so isValid reports
    // false.
    if (context && c->init(context, c->sha256(), nullptr) == 1) {
        context_ = context;
        return;
    }
    c->freeContext(context);
}

Sha256Stream::~Sha256Stream() {
    // A non-null context_ means crypto() was non-null when it was made. The static never changes,
    // so crypto() is non-null here as well.
    if (context_)
        crypto()->freeContext(static_cast<EVP_MD_CTX*>(context_));
}

void Sha256Stream::update(const void* data, size_t size) {
    if (context_)
        crypto()->update(static_cast<EVP_MD_CTX*>(context_), data, size);
}

std::optional<QString> Sha256Stream::finishHex() {
    // EVP_MAX_MD_SIZE bounds any digest. SHA-256 fills 32 bytes, which become 64 hex characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context_ || crypto()->final(static_cast<EVP_MD_CTX*>(context_), digest, &length) != 1)
        return std::nullopt;
    static const char hex[] = "0123456789abcdef";
    QString text;
    text.reserve(int(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high nibble comes first, so the byte 0xa7 becomes "a7".
        text += QLatin1Char(hex[digest[i] >> 4]);
        text += QLatin1Char(hex[digest[i] & 0xf]);
    }
    return text;
}

std::optional<QString> sha256Hex(int fd, QString* error, const std::function<bool()>& stopped) {
    auto fail = [error](const QString& why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Sha256Stream hash;
    if (!hash.isValid())
        return fail(QStringLiteral("SHA-256 is not available"));
    std::vector<unsigned char> buffer(kChunk);
    off_t offset = 0;
    for (;;) {
        if (stopped && stopped())
            return fail(QString());
        // pread reads at an explicit offset, so hashing starts at byte 0 and the descriptor's own
        // file position is left untouched.
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            // An interrupted read is retried at the same offset.
            if (errno == EINTR)
                continue;
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (got == 0)
            break;
        hash.update(buffer.data(), static_cast<size_t>(got));
        offset += got;
    }
    std::optional<QString> digest = hash.finishHex();
    if (!digest)
        return fail(QStringLiteral("SHA-256 failed"));
    return digest;
}

} // namespace quorvane
