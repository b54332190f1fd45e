#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace quorvane {

// A SHA-256 being fed piece by piece (OpenSSL EVP, from libcrypto loaded on first use). One
// thread at a time.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    // False when the hash could not be set up, libcrypto missing included (then update and
    // finishHex do nothing useful).
    bool isValid() const { return context_ != nullptr; }
    void update(const void* data, size_t size);
    // The digest of everything fed, as 64 lower-case hexadecimal digits; absent when the hash
    // failed. Ends the stream.
    std::optional<QString> finishHex();

private:
    void* context_ = nullptr; // EVP_MD_CTX
};

// The SHA-256 of everything in the open file fd (read from offset 0 with pread, in 1 MiB
// chunks), as 64 lower-case hexadecimal digits. Absent with the system's reason in `error`
// when a read fails, or with an empty `error` when `stopped` (asked before every chunk)
// said true. Any thread.
std::optional<QString> sha256Hex(int fd, QString* error = nullptr,
                                 const std::function<bool()>& stopped = {});

} // namespace quorvane
