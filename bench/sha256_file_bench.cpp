// sha256_file_bench FILE: the digest of FILE as the download verification makes it (OpenSSL
// EVP, 1 MiB reads), printed like `openssl dgst -sha256 -r`. Timed by bench/download_bench.sh.
#include "platform/Sha256File.h"
#include "platform/UniqueFd.h"

#include <cstdio>
#include <fcntl.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sha256_file_bench FILE\n");
        return 2;
    }
    const quorvane::UniqueFd fd{::open(argv[1], O_RDONLY | O_CLOEXEC)};
    QString error;
    const auto digest = quorvane::sha256Hex(fd.get(), &error);
    if (!digest) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    std::printf("%s *%s\n", qPrintable(*digest), argv[1]);
    return 0;
}
