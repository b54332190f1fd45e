#include "platform/Sha256File.h"

#include <cerrno>
#include <cstring>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

namespace quorvane {
namespace {

constexpr size_t kChunk = 1024 * 1024;

} // namespace

Sha256Stream::Sha256Stream() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1) {
        context_ = context;
        return;
    }
    EVP_MD_CTX_free(context);
}

Sha256Stream::~Sha256Stream() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
}

void Sha256Stream::update(const void* data, size_t size) {
    if (context_)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size);
}

std::optional<QString> Sha256Stream::finishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context_ || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length) != 1)
        return std::nullopt;
    static const char hex[] = "0123456789abcdef";
    QString text;
    text.reserve(int(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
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
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (got == 0)
            break;
        hash.update(buffer.data(), static_cast<size_t>(got));
        offset += got;
    }
    const std::optional<QString> digest = hash.finishHex();
    if (!digest)
        return fail(QStringLiteral("SHA-256 failed"));
    return digest;
}

} // namespace quorvane
