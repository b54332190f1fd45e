// The PocketSphinx recognizer with Debian's US English model, fed from a test thread.
#include "ChildProcess.h"
#include "FakeClock.h"
#include "ProcessMaps.h"
#include "RecordingTaskDelegate.h"
#include "WaitUntil.h"
#include "platform/RecognitionErrorCodes.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognizerFactory.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace quorvane;
using quorvane::test::ChildProcess;
using Event = quorvane::test::RecognitionEvent;
using RecordingDelegate = quorvane::test::RecordingTaskDelegate;

namespace {

// Raw signed 16-bit samples at 16000 Hz mono, as readPcm16 and the sox call read them.
const QString kGoForward = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");
const QString kGoForwardText = QStringLiteral("go forward ten meters");

// Each pair of bytes is copied into an int16 with memcpy, with no aligned read, and scaled by
// 1/32768, so 16384 becomes 0.5 and -32768 becomes -1.0; an odd last byte is dropped, and an
// unreadable file gives an empty vector.
std::vector<float> readPcm16(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<float> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int16_t v;
        std::memcpy(&v, bytes.constData() + 2 * i, 2);
        out[i] = v / 32768.0f;
    }
    return out;
}

// Reads sox's raw 32-bit float output as it is; a partial last float is dropped, and an unreadable
// file gives an empty vector.
std::vector<float> readFloat(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
    return out;
}

// Quiet room noise rather than digital zeros.
std::vector<float> roomNoise(double seconds, int rate, int channels = 1) {
    // A fixed seed, so each run feeds the same noise.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-0.002f, 0.002f);
    // There is one float per sample and channel: 3.0 s at 16000 Hz mono gives 48000 values.
    std::vector<float> out(static_cast<size_t>(seconds * rate) * channels);
    for (float& v : out)
        v = level(random);
    return out;
}

// The worker thread holds its task until it has made its last report, so a task the test
// alone holds can report nothing more.
bool workerEnded(const std::shared_ptr<RecognitionTask>& task) {
    // When the count is 1, the test's own pointer is the only one left.
    return task.use_count() == 1;
}

void feed(RecognitionRequest& request, const std::vector<float>& samples, AudioFormat format,
          int frames = 1024) {
    // Samples are interleaved: 1024 frames of stereo are 2048 floats per buffer.
    const size_t step = static_cast<size_t>(frames) * format.channelCount;
    for (size_t offset = 0; offset < samples.size(); offset += step) {
        // The last piece is shorter when the samples do not split evenly: 5000 mono samples go as
        // four buffers of 1024 and one of 904.
        const size_t n = std::min(step, samples.size() - offset);
        // The buffer spans the caller's vector, and feed returns only after every append.
        request.append(AudioBuffer{std::span<const float>(samples.data() + offset, n), format});
    }
}

// Each test gets a recognizer from its own factory, plus the phrase already converted to floats.
class PocketSphinxRecognizerTest : public testing::Test {
protected:
    void SetUp() override {
        recognizer = factory.recognizerForLocale(QStringLiteral("en-US"));
        ASSERT_NE(recognizer, nullptr);
        // The factory still gives a recognizer when the model is missing; the recognizer is then
        // unavailable.
        if (!recognizer->isAvailable())
            GTEST_SKIP() << "pocketsphinx-en-us is not installed";
        speech = readPcm16(kGoForward);
        ASSERT_FALSE(speech.empty());
    }

    PocketSphinxRecognizerFactory factory;
    std::shared_ptr<SpeechRecognizer> recognizer;
    std::vector<float> speech; // goforward.raw, 16 kHz mono
};

// Checks the shape of a task that recognized kGoForwardText and ended on its own terms. The
// decoder adapts to the audio it has heard (its cepstral mean), so after other audio only
// the start of the phrase is certain.
void expectGoForward(const RecordingDelegate& delegate, const RecognitionTask& task,
                     bool freshDecoder = true) {
    const std::vector<Event> events = delegate.events();
    // Speech, at least one hypothesis, the recognition and finished make four events.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().kind, Event::speech);
    // The start of speech is reported once.
    EXPECT_EQ(delegate.texts(Event::speech).size(), 1);
    const QStringList hypotheses = delegate.texts(Event::hypothesis);
    EXPECT_FALSE(hypotheses.isEmpty());
    for (int i = 1; i < hypotheses.size(); ++i)
        EXPECT_NE(hypotheses[i], hypotheses[i - 1]) << "only changed hypotheses are reported";
    // The final text is second to last, just before finished.
    EXPECT_EQ(events[events.size() - 2].kind, Event::recognition);
    if (freshDecoder)
        EXPECT_EQ(events[events.size() - 2].text, kGoForwardText);
    else
        EXPECT_TRUE(events[events.size() - 2].text.startsWith(QStringLiteral("go forward ten")))
            << events[events.size() - 2].text.toStdString();
    EXPECT_EQ(events.back().kind, Event::finished);
    EXPECT_TRUE(events.back().successfully);
    EXPECT_FALSE(task.error().has_value());
    // Every event records the thread it was reported on.
    for (const Event& e : events)
        EXPECT_NE(e.thread, std::this_thread::get_id()) << "reports come from the recognizer";
}

} // namespace

TEST_F(PocketSphinxRecognizerTest, RecognizesGoForwardAtAnyRateAndChannelCount) {
    QTemporaryDir dir;
    struct Case {
        int rate;
        int channels;
    };
    // 16000 Hz mono is fed as read; the other cases are made by sox from the same file.
    for (const Case c : {Case{16000, 1}, Case{44100, 2}, Case{48000, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        std::vector<float> audio = speech;
        if (c.rate != 16000 || c.channels != 1) {
            // Files are named by rate, so the converted cases write different files.
            const QString converted = dir.filePath(QStringLiteral("%1.f32").arg(c.rate));
            const QStringList soxArguments{QStringLiteral("-t"),
                                           QStringLiteral("raw"),
                                           QStringLiteral("-r"),
                                           QStringLiteral("16000"),
                                           QStringLiteral("-e"),
                                           QStringLiteral("signed"),
                                           QStringLiteral("-b"),
                                           QStringLiteral("16"),
                                           QStringLiteral("-c"),
                                           QStringLiteral("1"),
                                           kGoForward,
                                           QStringLiteral("-t"),
                                           QStringLiteral("raw"),
                                           QStringLiteral("-r"),
                                           QString::number(c.rate),
                                           QStringLiteral("-e"),
                                           QStringLiteral("float"),
                                           QStringLiteral("-b"),
                                           QStringLiteral("32"),
                                           QStringLiteral("-c"),
                                           QString::number(c.channels),
                                           converted};
            // sox reads raw signed 16-bit 16 kHz mono and writes raw 32-bit float at the case's
            // rate and channel count, within 30 s.
            ASSERT_TRUE(ChildProcess::run(QStringLiteral("sox"), soxArguments,
                                          QProcessEnvironment::systemEnvironment().toStringList(),
                                          30000))
                << "sox";
            audio = readFloat(converted);
        }
        auto delegate = std::make_shared<RecordingDelegate>();
        auto request = recognizer->makeRequest({});
        auto task = recognizer->startTask(request, delegate);
        // endAudio follows the last buffer, so the task ends by its audio.
        std::thread feeder([&] {
            feed(*request, audio, {double(c.rate), c.channels});
            request->endAudio();
        });
        feeder.join();
        ASSERT_TRUE(delegate->waitForFinish());
        expectGoForward(*delegate, *task);
        // Ended by its audio: all of it was decoded.
        EXPECT_NEAR(task->decodedSeconds(), double(audio.size()) / c.channels / c.rate, 0.02);
    }
}

TEST_F(PocketSphinxRecognizerTest, ALongPauseAfterSpeechEndsTheTaskWithoutEndOfAudio) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = recognizer->makeRequest({});
    auto task = recognizer->startTask(request, delegate);
    std::vector<float> audio = speech;
    // Three seconds of room noise follow the phrase and endAudio is never sent, so only the pause
    // can end the task.
    const std::vector<float> pause = roomNoise(3.0, 16000);
    audio.insert(audio.end(), pause.begin(), pause.end());
    std::thread feeder([&] { feed(*request, audio, {16000, 1}); });
    feeder.join();
    ASSERT_TRUE(delegate->waitForFinish());
    expectGoForward(*delegate, *task);
    // It stopped in the pause: after the phrase, well before the end of what it was given.
    const double phrase = double(speech.size()) / 16000;
    // The decoding stopped no earlier than half a second before the phrase's end and no later than
    // two seconds past it, of the three seconds of pause it was given.
    EXPECT_GT(task->decodedSeconds(), phrase - 0.5);
    EXPECT_LT(task->decodedSeconds(), phrase + 2.0);
    request->append(AudioBuffer{speech, {16000, 1}}); // late audio goes nowhere
    // endAudio comes after the finish; once the worker is gone, finished must still have only one
    // report.
    request->endAudio();
    ASSERT_TRUE(test::waitUntil([&] { return workerEnded(task); }));
    EXPECT_EQ(delegate->texts(Event::finished).size(), 1);
}

TEST_F(PocketSphinxRecognizerTest, NoiseAloneNeverEndsTheTaskAndItsEndIsTheBenignNoSpeech) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = recognizer->makeRequest({});
    auto task = recognizer->startTask(request, delegate);
    // Four seconds at 48 kHz, fed synchronously on the test thread.
    feed(*request, roomNoise(4.0, 48000), {48000, 1});
    // More noise after it: once the decoder is into that, every piece of the first four
    // seconds has been decoded and judged.
    feed(*request, roomNoise(1.0, 48000), {48000, 1});
    // 4.5 s lies inside the second feed; no finish may have come by then.
    ASSERT_TRUE(test::waitUntil([&] { return task->decodedSeconds() > 4.5; }, 30000));
    EXPECT_TRUE(delegate->texts(Event::finished).isEmpty());
    // Only endAudio ends a task that heard noise alone.
    request->endAudio();
    ASSERT_TRUE(delegate->waitForFinish());
    EXPECT_TRUE(delegate->texts(Event::recognition).isEmpty());
    EXPECT_TRUE(delegate->texts(Event::hypothesis).isEmpty());
    const std::vector<Event> events = delegate->events();
    ASSERT_EQ(events.back().kind, Event::finished);
    // The finish is unsuccessful, but with noSpeech, which counts as benign.
    EXPECT_FALSE(events.back().successfully);
    ASSERT_TRUE(task->error().has_value());
    EXPECT_EQ(task->error()->domain, QStringLiteral("QuorvaneRecognizer"));
    EXPECT_EQ(task->error()->code, int(RecognizerErrorCode::noSpeech));
    EXPECT_TRUE(isBenignRecognizerError(*task->error()));
}

TEST_F(PocketSphinxRecognizerTest, WithoutPartialResultsOnlyTheFinalTextIsReported) {
    auto delegate = std::make_shared<RecordingDelegate>();
    RecognitionRequestOptions options;
    // Switches off the hypothesis reports.
    options.shouldReportPartialResults = false;
    auto request = recognizer->makeRequest(options);
    auto task = recognizer->startTask(request, delegate);
    feed(*request, speech, {16000, 1});
    request->endAudio();
    ASSERT_TRUE(delegate->waitForFinish());
    EXPECT_TRUE(delegate->texts(Event::hypothesis).isEmpty());
    EXPECT_EQ(delegate->texts(Event::recognition), QStringList{kGoForwardText});
}

TEST_F(PocketSphinxRecognizerTest, ACancelledTaskFallsSilentAndTheNextTaskTakesOver) {
    // As the engine rolls over: the next task starts first, then the old one is cancelled.
    auto first = std::make_shared<RecordingDelegate>();
    // The first request gets no endAudio, so its task runs until it is cancelled.
    auto firstRequest = recognizer->makeRequest({});
    auto firstTask = recognizer->startTask(firstRequest, first);
    feed(*firstRequest, speech, {16000, 1});
    // Waits for a hypothesis, so the first task is in mid-phrase when it is cancelled.
    ASSERT_TRUE(first->waitFor(
        [](const std::vector<Event>& events) {
            for (const Event& e : events)
                if (e.kind == Event::hypothesis)
                    return true;
            return false;
        },
        std::chrono::seconds(30)));

    auto second = std::make_shared<RecordingDelegate>();
    auto secondRequest = recognizer->makeRequest({});
    // The second task is started and fully fed before the first is cancelled.
    auto secondTask = recognizer->startTask(secondRequest, second);
    feed(*secondRequest, speech, {16000, 1});
    secondRequest->endAudio();

    firstTask->cancel();
    // Any report past this count would have come after the cancel.
    const size_t eventsAtCancel = first->events().size();
    firstRequest->endAudio(); // would finish the task, were it still running
    firstTask->cancel();      // a second cancel does nothing

    ASSERT_TRUE(second->waitForFinish());
    // false: the decoder heard the first task's audio before this phrase.
    expectGoForward(*second, *secondTask, false);
    // Waits until the worker has released the first task, so no late report can still arrive.
    ASSERT_TRUE(test::waitUntil([&] { return workerEnded(firstTask); }));
    EXPECT_EQ(first->events().size(), eventsAtCancel);
    EXPECT_TRUE(first->texts(Event::finished).isEmpty());
}

TEST_F(PocketSphinxRecognizerTest, ARequestItCannotUseFailsTheTask) {
    // A request type this recognizer did not make; it ignores all audio.
    class ForeignRequest : public RecognitionRequest {
        void append(const AudioBuffer&) override {}
        void endAudio() override {}
    };
    // Given to firstTask, so the second case reuses a request that is already in use.
    auto used = recognizer->makeRequest({});
    auto firstTask = recognizer->startTask(used, std::make_shared<RecordingDelegate>());
    struct Case {
        const char* name;
        std::shared_ptr<RecognitionRequest> request;
    };
    for (const Case& c : {Case{"made elsewhere", std::make_shared<ForeignRequest>()},
                          Case{"already given to a task", used}}) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto task = recognizer->startTask(c.request, delegate);
        // Each bad request finishes its task with a single unsuccessful report, requestUnusable,
        // not benign.
        ASSERT_TRUE(delegate->waitForFinish());
        ASSERT_EQ(delegate->events().size(), 1u);
        EXPECT_FALSE(delegate->events()[0].successfully);
        ASSERT_TRUE(task->error().has_value());
        EXPECT_EQ(task->error()->code, int(RecognizerErrorCode::requestUnusable));
        EXPECT_FALSE(isBenignRecognizerError(*task->error()));
    }
    // firstTask's request never gets endAudio, so the task is cancelled to end it.
    firstTask->cancel();
}

TEST(PocketSphinxRecognizerFactory, OffersUSEnglishOnlyAndFailsTasksWithoutAModel) {
    PocketSphinxRecognizerFactory installed;
    // Only en-US gets a recognizer.
    EXPECT_EQ(installed.recognizerForLocale(QStringLiteral("de-DE")), nullptr);
    EXPECT_EQ(installed.recognizerForLocale(QStringLiteral("en-GB")), nullptr);

    QTemporaryDir empty;
    // Pointed at an empty directory, the factory still gives a recognizer, but its task fails with
    // modelUnavailable and the message names the directory.
    PocketSphinxRecognizerFactory missing(empty.path());
    auto recognizer = missing.recognizerForLocale(QStringLiteral("en-US"));
    ASSERT_NE(recognizer, nullptr);
    EXPECT_FALSE(recognizer->isAvailable());
    EXPECT_FALSE(recognizer->supportsOnDeviceRecognition());
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = recognizer->makeRequest({});
    auto task = recognizer->startTask(request, delegate);
    ASSERT_TRUE(delegate->waitForFinish());
    ASSERT_TRUE(task->error().has_value());
    EXPECT_EQ(task->error()->domain, QStringLiteral("QuorvaneRecognizer"));
    EXPECT_EQ(task->error()->code, int(RecognizerErrorCode::modelUnavailable));
    EXPECT_TRUE(task->error()->localizedDescription.contains(empty.path()));
}

#include "platform/linux/pocketsphinx/PocketSphinxDecoder.h"

// The model's ~90 MB stay in memory only while dictation uses it: it is unloaded once it
// has been idle for 30 s on the decoder's clock, here a test clock, and the recognizer's
// libraries with it.
TEST(PocketSphinxDecoder, LoadsForATaskAndUnloadsWhenIdle) {
    auto clock = std::make_shared<test::FakeClock>();
    // The fake clock moves only when the test moves it, so the 30 s idle limit is hit exactly.
    PocketSphinxDecoder decoder(PocketSphinxRecognizerFactory::installedModelDirectory(), clock,
                                30.0);
    if (!decoder.isInstalled())
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    // Moves the clock on, wakes the unloader and waits until it has read the clock since.
    const auto advance = [&](double seconds) {
        clock->advance(seconds);
        // The number of clock reads so far; one more after wake means the unloader has judged the
        // new time, so isLoaded then reflects it.
        const int readings = clock->readings();
        decoder.wake();
        return test::waitUntil([&] { return clock->readings() > readings; });
    };
    EXPECT_FALSE(decoder.isLoaded()); // nothing is loaded just for asking
    // ctest runs each test alone; run with the others, an earlier test's decoder may still
    // hold the library.
    const bool heldElsewhere = test::mappedInThisProcess("/libpocketsphinx.so");
    {
        // While the lease lives, the decoder is in use.
        PocketSphinxDecoder::Lease lease(decoder, [] { return false; });
        ASSERT_TRUE(lease);
        QString error;
        // Once the lease hands out a decoder, the model is loaded.
        ASSERT_NE(lease.decoder(&error), nullptr) << error.toStdString();
        EXPECT_TRUE(decoder.isLoaded());
        // 60 s is twice the idle limit, but the lease is still held.
        ASSERT_TRUE(advance(60));
        EXPECT_TRUE(decoder.isLoaded()); // in use: stays loaded
    }
    // The lease ended at the brace; 29.5 s of idle time is short of 30.
    ASSERT_TRUE(advance(29.5));
    EXPECT_TRUE(decoder.isLoaded()); // idle, but not for long enough
    // The last 0.5 s reaches exactly 30 s; here the wait is for the unload itself.
    clock->advance(0.5);
    decoder.wake();
    EXPECT_TRUE(test::waitUntil([&] { return !decoder.isLoaded(); }));
    // Checked only when the libraries were not mapped before this test loaded them.
    if (!heldElsewhere) {
        EXPECT_FALSE(test::mappedInThisProcess("/libpocketsphinx.so"));
        EXPECT_FALSE(test::mappedInThisProcess("/libsphinxbase.so"));
    }
    // It loads again for the next task.
    decoder.preload();
    PocketSphinxDecoder::Lease again(decoder, [] { return false; });
    ASSERT_TRUE(again);
    EXPECT_NE(again.decoder(nullptr), nullptr);
    EXPECT_TRUE(test::mappedInThisProcess("/libpocketsphinx.so"));
}

// A clock set back (the system time corrected) does not keep the model in memory for the
// time it went back: the idle time counts from the moment it is noticed.
TEST(PocketSphinxDecoder, AClockSetBackRestartsTheIdleTime) {
    auto clock = std::make_shared<test::FakeClock>();
    PocketSphinxDecoder decoder(PocketSphinxRecognizerFactory::installedModelDirectory(), clock,
                                30.0);
    if (!decoder.isInstalled())
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    {
        PocketSphinxDecoder::Lease lease(decoder, [] { return false; });
        ASSERT_NE(lease.decoder(nullptr), nullptr);
    }
    const auto moveTo = [&](double seconds) {
        clock->set(seconds);
        const int readings = clock->readings();
        decoder.wake();
        return test::waitUntil([&] { return clock->readings() > readings; });
    };
    // The lease has just ended at this time, and the clock has not moved since.
    const double released = clock->now();
    // With release time R, the clock is set to R-3600; the model is still loaded at R-3570.5 and
    // unloads at R-3570, not at R+30.
    ASSERT_TRUE(moveTo(released - 3600));
    ASSERT_TRUE(moveTo(released - 3600 + 29.5));
    EXPECT_TRUE(decoder.isLoaded());
    // set is used instead of moveTo, since the wait here is for the unload itself.
    clock->set(released - 3600 + 30);
    decoder.wake();
    EXPECT_TRUE(test::waitUntil([&] { return !decoder.isLoaded(); }));
}
