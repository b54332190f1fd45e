// Writes a whisper model file with random weights, for benchmarks and manual runs:
//   quorvane_write_whisper_model OUT [tiny|base] [SEED]
#include "WhisperModelWriter.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

// Takes two to four arguments; any other count prints the usage and exits 2, as an unknown size
// does, while a failed write exits 1.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUT [tiny|base] [SEED]\n", argv[0]);
        return 2;
    }
    const QString size = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("tiny");
    if (size != QLatin1String("tiny") && size != QLatin1String("base")) {
        std::fprintf(stderr, "unknown size %s (tiny or base)\n", argv[2]);
        return 2;
    }
    const auto shape = size == QLatin1String("base") ? quorvane::test::WhisperModelShape::base()
                                                     : quorvane::test::WhisperModelShape::tiny();
    // The seed defaults to 1; strtoul reads only a leading number, so text with none gives 0, and
    // the result is cut to 32 bits.
    const auto seed = std::uint32_t(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1);
    QString error;
    if (!quorvane::test::writeWhisperModel(QString::fromLocal8Bit(argv[1]), shape, seed, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    return 0;
}
