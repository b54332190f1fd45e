// Drives the PocketSphinx binding the way the transcription engine does, on recorded files.
//
//   recognizer_bench decode FILE...    decode each file as fast as it can be fed; prints
//                                      "<name> <final text>" per file
//   recognizer_bench latency FILE...   feed each file at real-time pace and print how long
//                                      the final text takes after the last buffer
//   recognizer_bench wer TRANSCRIPTION HYPOTHESES
//                                      word error rate of "<name> <text>" lines against a
//                                      PocketSphinx-style transcription file
//
// Tasks are chained as the engine chains them: a task that ends at a long pause commits its
// text and the next task takes the audio that follows.
#include "platform/linux/pocketsphinx/PocketSphinxRecognizerFactory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sndfile.h>
#include <thread>
#include <vector>

using namespace quorvane;
using SteadyClock = std::chrono::steady_clock;

namespace {

struct Recording {
    std::vector<float> samples;
    AudioFormat format;
};

// Reads the whole file into one interleaved float vector with libsndfile and takes its own rate
// and channel count, so no resampling happens here; it returns false only when the file cannot be
// opened.
bool readRecording(const QString& path, Recording& out) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file)
        return false;
    out.samples.resize(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(file, out.samples.data(), info.frames);
    sf_close(file);
    out.format = AudioFormat{double(info.samplerate), info.channels};
    return true;
}

// The engine's part: the current request, the committed text, and the chain of tasks.
class Session : public RecognitionTaskDelegate, public std::enable_shared_from_this<Session> {
public:
    explicit Session(std::shared_ptr<SpeechRecognizer> recognizer)
        : recognizer_(std::move(recognizer)) {}

    void begin() {
        std::lock_guard guard(mutex_);
        spawnLocked();
    }
    // The tap: appends to whichever request is current.
    void append(const AudioBuffer& buffer) {
        // The current request is copied under the lock and appended to outside it, so
        // request->append never runs with mutex_ held. If spawnLocked swaps request_ meanwhile,
        // this buffer still goes to the old request.
        std::shared_ptr<RecognitionRequest> request;
        {
            std::lock_guard guard(mutex_);
            request = request_;
        }
        if (request)
            request->append(buffer);
    }
    // Stops the audio; returns the final text and how long it took after this call.
    QString finish(double* latencyMs) {
        // Taken before the lock so that any wait for the mutex counts toward the reported latency.
        const SteadyClock::time_point stoppedAt = SteadyClock::now();
        std::unique_lock lock(mutex_);
        stopping_ = true;
        if (request_)
            request_->endAudio();
        // The predicate covers both spurious wakeups and an endLocked that already ran before this
        // wait began.
        done_.wait(lock, [this] { return finished_; });
        if (latencyMs)
            *latencyMs = std::chrono::duration<double, std::milli>(finishedAt_ - stoppedAt).count();
        return committed_;
    }

    void speechRecognitionDidDetectSpeech(RecognitionTask*) override {}
    void didHypothesizeTranscription(RecognitionTask*, const QString&) override {}
    // Tasks replaced by spawnLocked no longer equal task_, so their late callbacks are dropped by
    // this pointer comparison.
    void didFinishRecognition(RecognitionTask* task, const QString& text) override {
        std::lock_guard guard(mutex_);
        if (task != task_.get())
            return;
        commitLocked(text);
        if (stopping_)
            endLocked();
    }
    // A success that arrives while not stopping means the task closed at a pause, and the rest of
    // the audio needs a new task.
    void didFinishSuccessfully(RecognitionTask* task, bool) override {
        std::lock_guard guard(mutex_);
        if (task != task_.get())
            return;
        if (stopping_)
            endLocked();
        else
            spawnLocked(); // the task closed its utterance at a pause: chain the next one
    }

private:
    // Joins non-empty pieces with one space. For example, " hello " and then "world" give "hello
    // world", while a blank piece is skipped.
    void commitLocked(const QString& text) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return;
        committed_ = committed_.isEmpty() ? trimmed : committed_ + QLatin1Char(' ') + trimmed;
    }
    // The new task is installed before the old one is cancelled, so any callback the old one makes
    // during cancel already fails the task_ check.
    void spawnLocked() {
        auto old = task_;
        request_ = recognizer_->makeRequest({});
        task_ = recognizer_->startTask(request_, weak_from_this());
        if (old)
            old->cancel();
    }
    // Both delegate callbacks can reach this while stopping. Only the first one sets finishedAt_
    // and wakes finish.
    void endLocked() {
        if (finished_)
            return;
        finished_ = true;
        finishedAt_ = SteadyClock::now();
        done_.notify_all();
    }

    std::shared_ptr<SpeechRecognizer> recognizer_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::shared_ptr<RecognitionRequest> request_;
    std::shared_ptr<RecognitionTask> task_;
    QString committed_;
    bool stopping_ = false;
    bool finished_ = false;
    SteadyClock::time_point finishedAt_;
};

QString recognize(const std::shared_ptr<SpeechRecognizer>& recognizer, const Recording& rec,
                  bool realTime, double* latencyMs) {
    auto session = std::make_shared<Session>(recognizer);
    session->begin();
    // With stereo input one buffer is 1024 × 2 = 2048 floats. The last buffer can be shorter,
    // which is why n is clamped.
    const int frames = 1024; // the engine's tap size
    const size_t step = static_cast<size_t>(frames) * rec.format.channelCount;
    const SteadyClock::time_point start = SteadyClock::now();
    for (size_t offset = 0; offset < rec.samples.size(); offset += step) {
        const size_t n = std::min(step, rec.samples.size() - offset);
        if (realTime) {
            // Due time of this buffer in seconds of audio. For example, offset 32768 in stereo at
            // 16 kHz is frame 16384, so it is due at 1.024 s.
            const double at = double(offset / rec.format.channelCount) / rec.format.sampleRate;
            std::this_thread::sleep_until(start + std::chrono::duration_cast<SteadyClock::duration>(
                                                      std::chrono::duration<double>(at)));
        }
        session->append(
            AudioBuffer{std::span<const float>(rec.samples.data() + offset, n), rec.format});
    }
    // Without this wait, finish would start while the last buffer's audio is still being "spoken",
    // and latency would be measured too early.
    if (realTime) { // the last buffer is due when its audio has been spoken
        const double end =
            double(rec.samples.size() / rec.format.channelCount) / rec.format.sampleRate;
        std::this_thread::sleep_until(start + std::chrono::duration_cast<SteadyClock::duration>(
                                                  std::chrono::duration<double>(end)));
    }
    return session->finish(latencyMs);
}

// Word-level edit distance.
int editDistance(const QStringList& a, const QStringList& b) {
    // Only two rows are kept: previous[j] is the distance between the first i words of a and the
    // first j words of b.
    std::vector<int> previous(b.size() + 1), current(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (int j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        // After the swap, previous holds row i. When a is empty, the loop never runs and the
        // result is b.size().
        std::swap(previous, current);
    }
    return previous[b.size()];
}

int wer(const QString& transcriptionPath, const QString& hypothesesPath) {
    QFile ref(transcriptionPath), hyp(hypothesesPath);
    if (!ref.open(QIODevice::ReadOnly) || !hyp.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s or %s\n", qPrintable(transcriptionPath),
                     qPrintable(hypothesesPath));
        return 1;
    }
    // "<s> words </s> (name)"
    QMap<QString, QStringList> references;
    // The greedy group takes everything up to the final parenthesised name. For example, "<s> hi
    // there </s> (rec1)" gives "<s> hi there </s> " and "rec1".
    const QRegularExpression line(QStringLiteral("^(.*)\\((\\S+)\\)\\s*$"));
    for (const QString& l : QString::fromUtf8(ref.readAll()).split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        if (!m.hasMatch())
            continue;
        // Lower-cased like the hypotheses so that case alone never counts as an error.
        QStringList words = m.captured(1).toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        words.removeAll(QStringLiteral("<s>"));
        words.removeAll(QStringLiteral("</s>"));
        // A repeated name replaces the earlier reference.
        references.insert(m.captured(2), words);
    }
    QMap<QString, QStringList> hypotheses;
    for (const QString& l : QString::fromUtf8(hyp.readAll()).split(QLatin1Char('\n'))) {
        QStringList words = l.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString name = words.takeFirst();
        // Lines that share a name are concatenated in file order rather than replaced.
        hypotheses[name] += words;
    }
    int errors = 0, total = 0;
    // Only the recordings that were decoded count (a smoke run decodes one).
    for (auto it = references.cbegin(); it != references.cend(); ++it) {
        if (!hypotheses.contains(it.key()))
            continue;
        errors += editDistance(it.value(), hypotheses.value(it.key()));
        // The denominator is the reference word count, so insertions can push the rate above 1. A
        // total of zero prints 0.
        total += it.value().size();
    }
    std::printf("WER %.4f (%d errors in %d words)\n", total ? double(errors) / total : 0.0, errors,
                total);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The wer mode needs exactly two paths; any other count falls through to the usage check.
    if (args.size() == 3 && args[0] == QLatin1String("wer"))
        return wer(args[1], args[2]);
    if (args.size() < 2 ||
        (args[0] != QLatin1String("decode") && args[0] != QLatin1String("latency"))) {
        std::fprintf(stderr, "usage: recognizer_bench decode|latency FILE... | wer REF HYP\n");
        return 2;
    }
    const bool realTime = args[0] == QLatin1String("latency");
    PocketSphinxRecognizerFactory factory;
    // Both decode and latency modes end with status 1 when no English model is usable.
    auto recognizer = factory.recognizerForLocale(QStringLiteral("en-US"));
    if (!recognizer || !recognizer->isAvailable()) {
        std::fprintf(stderr, "no PocketSphinx model installed\n");
        return 1;
    }
    std::vector<double> latencies;
    for (const QString& path : args.mid(1)) {
        Recording rec;
        if (!readRecording(path, rec)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        double latency = 0;
        // In decode mode latency is filled but never printed, because feeding without pacing makes
        // it meaningless.
        const QString text = recognize(recognizer, rec, realTime, &latency);
        // Everything before the last dot, which is the name the transcription file uses in its
        // parentheses.
        const QString name = QFileInfo(path).completeBaseName();
        if (realTime) {
            latencies.push_back(latency);
            std::printf("%s %.1f ms %s\n", qPrintable(name), latency, qPrintable(text));
        } else {
            std::printf("%s %s\n", qPrintable(name), qPrintable(text));
        }
        std::fflush(stdout);
    }
    if (realTime) {
        // latencies is never empty here, because at least one file was given and a read failure
        // returns early. With four values the median is the mean of the second and third.
        std::sort(latencies.begin(), latencies.end());
        const size_t n = latencies.size();
        const double median =
            n % 2 ? latencies[n / 2] : (latencies[n / 2 - 1] + latencies[n / 2]) / 2;
        std::printf("median latency after the last buffer: %.1f ms\n", median);
    }
    return 0;
}
