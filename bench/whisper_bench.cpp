// whisper.cpp in the program against whisper-cli of the same source, paired: each round
// runs one of ours and one whisper-cli on the same model file, recording and threads
// (alternating which goes first), and reports the medians and their ratio.
//   cold: the first dictation after the program started (the model loaded by it);
//   warm: a later dictation, the model already loaded.
// Both include converting the recording to 16 kHz mono samples. bench/whisper_bench.sh
// prepares the model and the recording and adds the peak memory.
//   whisper_bench MODEL RECORDING WHISPER_CLI [ROUNDS]
#include "engine/AudioConverter.h"
#include "whisper/WhisperLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quorvane;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double seconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

QString ours(WhisperLibrary& whisper, const QString& model, const QString& recording) {
    return whisper.transcribe(model, QStringLiteral("en"),
                              AudioConverter::convertToSamples(recording), nullptr, {});
}

QString cli(const QString& program, const QString& model, const QString& recording) {
    QProcess p;
    p.start(program, {"-m", model, "-f", recording, "-nt", "-np", "-l", "en", "-t",
                      QString::number(WhisperLibrary::threadCount())});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "whisper-cli failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Pairs {
    std::vector<double> ours, anchor, ratios;
    void add(double a, double b) {
        ours.push_back(a);
        anchor.push_back(b);
        ratios.push_back(a / b);
    }
    void print(const char* name) const {
        std::printf("%-5s  ours %7.3f s   whisper-cli %7.3f s   ratio of medians %.3f   "
                    "median paired ratio %.3f   (%zu rounds)\n",
                    name, median(ours), median(anchor), median(ours) / median(anchor),
                    median(ratios), ours.size());
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s MODEL RECORDING WHISPER_CLI [ROUNDS]\n", argv[0]);
        return 2;
    }
    const QString model = QString::fromLocal8Bit(argv[1]);
    const QString recording = QString::fromLocal8Bit(argv[2]);
    const QString program = QString::fromLocal8Bit(argv[3]);
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    std::printf("threads %d, %d rounds\n", WhisperLibrary::threadCount(), rounds);

    // The texts agree, or the comparison is of different work.
    WhisperLibrary warm(nullptr, 30.0);
    const QString ourText = ours(warm, model, recording);
    const QString cliText = cli(program, model, recording);
    std::printf("text (%s): %.80s\n", ourText == cliText ? "same as whisper-cli" : "DIFFERS",
                qPrintable(ourText));

    Pairs cold, hot;
    for (int i = 0; i < rounds; ++i) {
        double a = 0, b = 0;
        auto runOurs = [&] {
            WhisperLibrary fresh(nullptr, 30.0);
            a = seconds([&] { ours(fresh, model, recording); });
        };
        auto runCli = [&] { b = seconds([&] { cli(program, model, recording); }); };
        if (i % 2) {
            runCli();
            runOurs();
        } else {
            runOurs();
            runCli();
        }
        cold.add(a, b);

        auto runWarm = [&] { a = seconds([&] { ours(warm, model, recording); }); };
        if (i % 2) {
            runCli();
            runWarm();
        } else {
            runWarm();
            runCli();
        }
        hot.add(a, b);
    }
    cold.print("cold");
    hot.print("warm");
    return 0;
}
