// Local recording: the private CAF file, its hand-over, device changes and write failures.
#include "EngineFixture.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <sndfile.h>
#include <sys/stat.h>

using namespace quorvane;
using namespace quorvane::test;
using Phase = TranscriptionEngine::Phase;

namespace {

// Format code, sample rate, channel count and interleaved samples read back from a recording.
struct Recording {
    int format = 0;
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
};

// Reads a finished recording with libsndfile.
std::optional<Recording> readRecording(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    Recording r{info.format, info.samplerate, info.channels, {}};
    // Room for every frame of every channel, interleaved as libsndfile returns them.
    r.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, r.samples.data(), info.frames);
    sf_close(file);
    return r;
}

// Increasing values from start up to below start + 0.5, so a reordered or dropped sample fails the
// comparison; for count 3 and start 0 the values are 0, 0.125 and 0.25.
std::vector<float> ramp(size_t count, float start) {
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = start + static_cast<float>(i) / static_cast<float>(count + 1) * 0.5f;
    return v;
}

} // namespace

class LocalCapture : public EngineFixture {
protected:
    // The one recording in the private folder, or empty.
    QString recordingPath() const {
        const QStringList files = privateFiles();
        // Anything other than exactly one private file gives an empty path, which callers assert
        // against.
        return files.size() == 1 ? paths.temporary + "/" + files.first() : QString();
    }
};

TEST_F(LocalCapture, RecordsTheMicrophoneFormatToAPrivateCafFile) {
    struct Case {
        AudioFormat output;
        AudioFormat input;
        AudioFormat recorded;
    };
    // The output format is recorded when its rate and channel count are both non-zero; otherwise
    // the input format is used. In the second case the output's zero rate gives 16 kHz mono, and
    // in the third its zero channels give 22050 Hz mono.
    const std::vector<Case> cases = {
        {{48000, 2}, {44100, 1}, {48000, 2}},
        {{0, 2}, {16000, 1}, {16000, 1}}, // output unusable: the input format is used
        {{44100, 0}, {22050, 1}, {22050, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recorded.sampleRate << " Hz");
        EngineWorld w;
        w.audio.output = c.output;
        w.audio.input = c.input;
        w.useWhisper();
        w.engine->startRecording();
        ASSERT_EQ(w.engine->phase(), Phase::capturing);
        // Local recording taps 4096-frame buffers.
        EXPECT_EQ(w.audio.last()->bufferFrames(), 4096);

        const QStringList files = w.privateFiles();
        ASSERT_EQ(files.size(), 1);
        // The name must be the fixed prefix, an uppercase hyphenated UUID and .caf, the same shape
        // the leftover cleanup removes.
        EXPECT_TRUE(QRegularExpression("^quorvane_local_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                       "[0-9A-F]{4}-[0-9A-F]{12}\\.caf$")
                        .match(files.first())
                        .hasMatch())
            << files.first().toStdString();
        const QString path = w.paths.temporary + "/" + files.first();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Only the owner may read and write the recording: mode 0600 and no other permission bits.
        EXPECT_EQ(st.st_mode & 07777, 0600u);

        const size_t channels = static_cast<size_t>(c.recorded.channelCount);
        // A full 4096-frame buffer, then a partial 1000-frame one; both are multiplied by the
        // channel count because samples are interleaved.
        const std::vector<float> first = ramp(4096 * channels, -0.5f);
        const std::vector<float> second = ramp(1000 * channels, 0.25f);
        ASSERT_TRUE(w.audio.last()->deliver(first));
        ASSERT_TRUE(w.audio.last()->deliver(second));

        w.local->hold();
        w.engine->stopRecording();
        ASSERT_TRUE(w.local->waitForCalls(1));
        const auto call = w.local->calls().front();
        EXPECT_EQ(call.path, path);
        EXPECT_EQ(call.modelID, EngineWorld::whisperModel().id());
        EXPECT_TRUE(call.fileExisted);
        // The file is closed by the stop, so it can be read whole while the runtime works.
        const auto recording = readRecording(path);
        ASSERT_TRUE(recording);
        // A CAF container with 32-bit float samples is expected.
        EXPECT_EQ(recording->format, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
        EXPECT_EQ(recording->sampleRate, c.recorded.sampleRate);
        EXPECT_EQ(recording->channels, c.recorded.channelCount);
        std::vector<float> expected = first;
        expected.insert(expected.end(), second.begin(), second.end());
        // The two buffers must appear back to back, unchanged.
        EXPECT_EQ(recording->samples, expected);

        w.finishBackgroundWork();
        EXPECT_EQ(w.takeEvents(),
                  (QStringList{"partial: Recording with Whisper Base...", "final: hello world"}));
        EXPECT_EQ(w.engine->phase(), Phase::idle);
        // Once the transcript is delivered, the recording is gone.
        EXPECT_EQ(w.privateFiles(), QStringList());
    }
}

TEST_F(LocalCapture, StopRightAfterTheStartHandsOverAnEmptyRecording) {
    useWhisper();
    engine->startRecording();
    // A result with empty text and no error, so the final text is empty.
    local->setTranscript({QString(), std::nullopt});
    local->hold();
    engine->stopRecording();
    ASSERT_TRUE(local->waitForCalls(1));
    const auto recording = readRecording(local->calls().front().path);
    ASSERT_TRUE(recording);
    // Stopping before any buffer still hands over a readable file with zero samples.
    EXPECT_TRUE(recording->samples.empty());
    finishBackgroundWork();
    EXPECT_EQ(takeEvents(), (QStringList{"partial: Recording with Whisper Base...", "final: "}));
    EXPECT_EQ(privateFiles(), QStringList());
}

TEST_F(LocalCapture, DeviceChangeEndsTheRecordingAndDeletesTheFile) {
    useWhisper();
    engine->startRecording();
    ASSERT_TRUE(audio.last()->deliver(std::vector<float>(4096, 0.5f)));
    ASSERT_FALSE(recordingPath().isEmpty());
    ASSERT_TRUE(audio.last()->fireConfigurationChange());
    EXPECT_EQ(phase(), Phase::capturing); // the change waits for the main queue
    queue.runPending();
    EXPECT_EQ(takeEvents(), (QStringList{"partial: Recording with Whisper Base...",
                                         "error: Audio input changed. Start local dictation "
                                         "again."}));
    EXPECT_EQ(phase(), Phase::idle);
    EXPECT_EQ(privateFiles(), QStringList());
    EXPECT_FALSE(audio.last()->isRunning());
    EXPECT_FALSE(audio.last()->hasTap());
    // Nothing is transcribed, and a stop afterwards reports nothing.
    engine->stopRecording();
    finishBackgroundWork();
    EXPECT_TRUE(local->calls().empty());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(LocalCapture, WriteFailureEndsTheRecordingOnceWhetherItsReportRunsBeforeOrAfterTheStop) {
    // Two buffers in the wrong format are delivered, yet exactly one error is expected, and the
    // outcome is the same whether the stop comes before or after the queued report.
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stop before the report" : "report before the stop");
        EngineWorld w;
        w.useWhisper(); // 48 kHz mono
        w.engine->startRecording();
        w.takeEvents();
        ASSERT_TRUE(w.audio.last()->deliver(std::vector<float>(4096, 0.1f)));
        // Stereo 44.1 kHz does not match the 48 kHz mono recording, so these buffers cannot be
        // written.
        const AudioFormat wrong{44100, 2};
        ASSERT_TRUE(w.audio.last()->deliver(std::vector<float>(2048, 0.1f), wrong));
        ASSERT_TRUE(w.audio.last()->deliver(std::vector<float>(2048, 0.1f), wrong));
        if (stopFirst)
            w.engine->stopRecording(); // the report is still queued
        w.queue.runPending();
        // This stop follows the report in one pass and repeats the stop in the other; neither may
        // add events.
        w.engine->stopRecording();
        w.finishBackgroundWork();
        EXPECT_EQ(w.takeEvents(),
                  QStringList{"error: Audio recorder: The buffer's format (2 channel(s) at 44100 "
                              "Hz) does not match the recording's (1 channel(s) at 48000 Hz)."});
        EXPECT_EQ(w.engine->phase(), Phase::idle);
        EXPECT_EQ(w.privateFiles(), QStringList());
        EXPECT_TRUE(w.local->calls().empty()); // a recording with a hole is never transcribed
    }
}

TEST_F(LocalCapture, StaleWriteFailureOfAnEarlierRecordingIsDropped) {
    useWhisper();
    engine->startRecording();
    // An 8 kHz buffer does not match the recording's format, which queues a write failure report.
    ASSERT_TRUE(audio.last()->deliver(std::vector<float>(64, 0.1f), AudioFormat{8000, 1}));
    // The failure report is queued; the user starts over before it runs.
    engine->cancelRecording();
    engine->startRecording();
    ASSERT_EQ(phase(), Phase::capturing);
    // The queued report belongs to the cancelled recording and must leave the new one capturing.
    queue.runPending();
    EXPECT_EQ(phase(), Phase::capturing);
    EXPECT_EQ(takeEvents(), (QStringList{"partial: Recording with Whisper Base...",
                                         "partial: Recording with Whisper Base..."}));
    // The new recording is unaffected: its buffers are written and transcribed.
    ASSERT_TRUE(audio.last()->deliver(std::vector<float>(4096, 0.2f)));
    local->hold();
    engine->stopRecording();
    ASSERT_TRUE(local->waitForCalls(1));
    const auto recording = readRecording(local->calls().front().path);
    ASSERT_TRUE(recording);
    // The file holds only the new recording's 4096 mono samples.
    EXPECT_EQ(recording->samples.size(), 4096u);
    finishBackgroundWork();
    EXPECT_EQ(takeEvents(), QStringList{"final: hello world"});
    EXPECT_EQ(privateFiles(), QStringList());
}

TEST_F(LocalCapture, CancelDeletesTheRecording) {
    useWhisper();
    engine->startRecording();
    ASSERT_TRUE(audio.last()->deliver(std::vector<float>(4096, 0.5f)));
    const QString path = recordingPath();
    ASSERT_FALSE(path.isEmpty());
    engine->cancelRecording();
    // The cancel deletes the file at once, without waiting for the queue.
    EXPECT_FALSE(QFileInfo::exists(path));
    // Buffers after the cancel are not written anywhere.
    EXPECT_FALSE(audio.last()->deliver(std::vector<float>(4096, 0.5f)));
    queue.advance(10);
    // Only the start's partial text was reported; the cancel itself reports nothing.
    EXPECT_EQ(takeEvents(), QStringList{"partial: Recording with Whisper Base..."});
    EXPECT_EQ(privateFiles(), QStringList());
}

TEST_F(LocalCapture, EngineReleasedDuringTranscriptionLeavesNothingBehind) {
    useWhisper();
    engine->startRecording();
    local->hold();
    engine->stopRecording();
    ASSERT_TRUE(local->waitForCalls(1));
    // The weak pointer shows the engine is really destroyed, not kept alive by the running
    // transcription.
    std::weak_ptr<TranscriptionEngine> weak = engine;
    engine.reset();
    EXPECT_TRUE(weak.expired());
    // The release ended the runtime and waited for the thread that used it.
    EXPECT_EQ(local->cancelledCalls(), 1);
    // waitIdle(0) succeeding at once shows the runtime's thread had already finished when the
    // release returned.
    EXPECT_TRUE(local->waitIdle(0));
    finishBackgroundWork();
    queue.advance(5);
    EXPECT_EQ(takeEvents(), QStringList{"partial: Recording with Whisper Base..."});
    EXPECT_EQ(privateFiles(), QStringList());
}

TEST_F(LocalCapture, EngineReleasedWhileRecordingDeletesTheFile) {
    // Buffers keep arriving on the audio thread while the engine is destroyed.
    audio.streamWhileRunning = true;
    useWhisper();
    engine->startRecording();
    ASSERT_FALSE(recordingPath().isEmpty());
    engine.reset();
    // Destroying the engine mid-recording removes the file and stops the audio engine.
    EXPECT_EQ(privateFiles(), QStringList());
    EXPECT_FALSE(audio.last()->isRunning());
}

TEST_F(LocalCapture, StopWhileTheAudioThreadWritesKeepsWholeBuffers) {
    audio.streamWhileRunning = true;
    useWhisper();
    engine->startRecording();
    // Waits until at least five buffers have been streamed.
    ASSERT_TRUE(waitUntil([&] { return audio.last()->streamedBuffers() >= 5; }));
    local->hold();
    engine->stopRecording();
    ASSERT_TRUE(local->waitForCalls(1));
    const auto recording = readRecording(local->calls().front().path);
    ASSERT_TRUE(recording);
    // At least the five buffers seen, and a whole number of 4096-sample mono buffers: the stop
    // never cuts a buffer in half.
    EXPECT_GE(recording->samples.size(), 5u * 4096u);
    EXPECT_EQ(recording->samples.size() % 4096u, 0u);
    finishBackgroundWork();
    EXPECT_EQ(takeEvents().last(), "final: hello world");
    EXPECT_EQ(privateFiles(), QStringList());
}

TEST_F(LocalCapture, ANewRecordingOrACancelEndsTheTranscriptionItMakesPointless) {
    // A runtime that hangs would otherwise stay for every recording started after it.
    useWhisper();
    // One engine serves both passes: in the first a new start ends the held transcription, in the
    // second a cancel does.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "new recording");
        engine->startRecording();
        local->hold();
        engine->stopRecording();
        // The second pass waits for two calls because the first pass's call is still counted.
        ASSERT_TRUE(local->waitForCalls(cancel ? 2 : 1));
        const int cancelled = local->cancelledCalls();
        if (cancel)
            engine->cancelRecording();
        else
            engine->startRecording();
        // The held runtime ends without being released, which shows the start or cancel cancelled
        // it.
        EXPECT_TRUE(local->waitIdle()); // ended while still held
        EXPECT_EQ(local->cancelledCalls(), cancelled + 1);
        queue.runPending();
        // In the first pass the new recording is cancelled, so the second pass starts from idle.
        if (!cancel)
            engine->cancelRecording();
    }
    finishBackgroundWork();
    // No final text may appear, because both transcriptions were ended before they could deliver.
    for (const QString& event : takeEvents())
        EXPECT_TRUE(event.startsWith("partial: ")) << event.toStdString();
    EXPECT_EQ(privateFiles(), QStringList());
}
