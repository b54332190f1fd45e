// Converting a recording to the runtimes' 16 kHz mono 16-bit WAV: our in-process
// converter against the sox command that does the same, in one run, with their ratio.
// A last case converts a 30-minute recording and reports the process's peak memory.
// QUORVANE_BENCH_SMOKE=1 (bench/smoke.sh) runs each case once, the last on 10 seconds.
#include "engine/AudioConverter.h"
#include "platform/ExclusiveFile.h"
#include "platform/linux/posix/PosixProcessRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <sndfile.h>
#include <sys/resource.h>
#include <vector>

using namespace quorvane;

namespace {

int longRecordingSeconds = 30 * 60;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// A 48 kHz float CAF with a tone and some noise on each channel, written once.
QString recording(int seconds, int channels) {
    static std::map<std::pair<int, int>, QString> made;
    auto& path = made[{seconds, channels}];
    if (!path.isEmpty())
        return path;
    path = folder().path() + QStringLiteral("/rec_%1s_%2ch.caf").arg(seconds).arg(channels);
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    std::vector<float> block(size_t(48000) * channels);
    unsigned noise = 1;
    for (long long done = 0; done < 48000LL * seconds; done += 48000) {
        for (int i = 0; i < 48000; ++i) {
            const double t = double(done + i) / 48000;
            for (int c = 0; c < channels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                block[size_t(i * channels + c)] =
                    float(0.4 * std::sin(2 * std::numbers::pi * (220 + 110 * c) * t) +
                          0.05 * (double(noise >> 8) / double(1 << 24) - 0.5));
            }
        }
        sf_writef_float(f, block.data(), 48000);
    }
    sf_close(f);
    return path;
}

QString output() {
    const QString path = folder().path() + QStringLiteral("/out.wav");
    QFile::remove(path);
    return path;
}

void BM_ConvertInProcess(benchmark::State& state) {
    const QString in = recording(60, 2);
    for (auto _ : state) {
        ExclusiveFile out(output());
        AudioConverter::convert(in, out.fd());
    }
}

// Whole-process time of sox, as a program calling it would spend it.
void BM_SoxProcess(benchmark::State& state) {
    const QString in = recording(60, 2);
    PosixProcessRunner runner;
    for (auto _ : state) {
        const QString out = output();
        const ProcessResult r =
            runner.run(QStringLiteral("/usr/bin/sox"),
                       {in, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                        QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                        QStringLiteral("-e"), QStringLiteral("signed-integer"), out});
        if (!r.succeeded()) {
            state.SkipWithError(r.standardError.constData());
            break;
        }
    }
}

// Peak memory of this process while converting a 30-minute mono recording.
void BM_Convert30Minutes(benchmark::State& state) {
    const QString in = recording(longRecordingSeconds, 1);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        ExclusiveFile out(output());
        AudioConverter::convert(in, out.fd());
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    state.counters["peak_rss_MB"] = double(after.ru_maxrss) / 1024.0;
    state.counters["peak_growth_MB"] = double(after.ru_maxrss - before.ru_maxrss) / 1024.0;
}

// The console report, plus the ratio of the two 60-second conversions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                perIteration[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> perIteration;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const bool smoke = qEnvironmentVariable("QUORVANE_BENCH_SMOKE") == QLatin1String("1");
    if (smoke)
        longRecordingSeconds = 10;
    for (const auto& [name, function] : {std::pair{"BM_ConvertInProcess", &BM_ConvertInProcess},
                                         std::pair{"BM_SoxProcess", &BM_SoxProcess}}) {
        auto* b = benchmark::RegisterBenchmark(name, function)
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
        if (smoke)
            b->Iterations(1);
        else
            b->MinTime(2.0);
    }
    benchmark::RegisterBenchmark("BM_Convert30Minutes", &BM_Convert30Minutes)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.perIteration.find("BM_ConvertInProcess");
    const auto sox = reporter.perIteration.find("BM_SoxProcess");
    if (ours != reporter.perIteration.end() && sox != reporter.perIteration.end())
        std::printf("in-process / sox time: %.3f (goal: at most 0.5)\n",
                    ours->second / sox->second);
    benchmark::Shutdown();
    return 0;
}
