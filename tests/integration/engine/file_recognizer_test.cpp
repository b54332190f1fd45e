// File recognition with a live model: on a recognizer the test drives by hand (where the
// next task starts, how much audio is queued ahead), and on the built-in PocketSphinx one.
#include "AudioFixture.h"
#include "FakeSpeechRecognizer.h"
#include "ThrownMessage.h"
#include "WaitUntil.h"
#include "engine/FileRecognizer.h"
#include "engine/TranscriptionError.h"
#include "models/ModelPreferences.h"
#include "platform/RecognitionErrorCodes.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognizerFactory.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <thread>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// The same 16-bit mono 16 kHz clip the engine tests use.
const QString kGoForward = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");

// Writes goforward.raw `copies` times into a 16 kHz mono 16-bit WAV, with `gap` seconds of
// silence after each copy.
bool writeGoForwardWav(const QString& path, int copies, double gap) {
    QFile raw(kGoForward);
    // An unreadable clip makes the helper return false instead of writing a file.
    if (!raw.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = raw.readAll();
    // The bytes are read as native-endian 16-bit samples.
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData());
    // Frames per phrase and per gap; e.g. gap 1.5 gives 1.5 * 16000 = 24000 silent frames.
    const long long phrase = bytes.size() / 2, silence = static_cast<long long>(gap * 16000);
    return writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, copies * (phrase + silence),
                      [&](int, long long frame) {
                          // Each period is the phrase followed by silence. With a 50000-frame
                          // phrase and 24000 frames of silence, frame 60000 lands at 60000, which
                          // is past the phrase, so 0. Samples are scaled by 1/32768 into the range
                          // -1 to 1.
                          const long long at = frame % (phrase + silence);
                          return at < phrase ? samples[at] / 32768.0f : 0.0f;
                      });
}

class FileRecognizerTest : public testing::Test {
protected:
    // The fake factory has only en-US, so locales other than en-US have no recognizer; enUS
    // exposes the tasks it starts.
    FileRecognizerTest() { enUS = recognizers.add("en-US"); }

    // Recognizes `file` with the en-US live model on a thread of its own.
    std::future<QString> recognizeLater(const QString& file) {
        // recognizeFile blocks until its tasks finish, so it runs on its own thread while the test
        // drives the fake tasks.
        return std::async(std::launch::async, [this, file] {
            return FileRecognizer(recognizers).recognizeFile(file, liveModel());
        });
    }
    // Waits for the task after `previous` (null: the first) to be started.
    std::shared_ptr<FakeRecognitionTask>
    nextTask(const std::shared_ptr<FakeRecognitionTask>& previous = nullptr) {
        std::shared_ptr<FakeRecognitionTask> task;
        // Polls the recognizer's latest task until it differs from the previous one. On timeout,
        // task still equals previous and nullptr is returned.
        waitUntil([&] {
            task = enUS->lastTask();
            return task && task != previous;
        });
        return task != previous ? task : nullptr;
    }
    static STTModel liveModel() { return *ModelPreferences::modelFor("apple-en-US-ondevice"); }

    QTemporaryDir dir;
    FakeSpeechRecognizerFactory recognizers;
    std::shared_ptr<FakeSpeechRecognizer> enUS;
};

} // namespace

TEST_F(FileRecognizerTest, ATaskEndedAtAPauseIsFollowedFromWhereItStopped) {
    const QString file = dir.filePath("two.caf");
    // 3 s at 8000 Hz is 24000 frames, the count the first request must hold.
    ASSERT_TRUE(writeTone(file, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 8000, 2, 3.0));
    auto result = recognizeLater(file);

    auto first = nextTask();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitUntil([&] { return first->request->isEnded(); }));
    EXPECT_EQ(first->request->frames(), 24000);
    EXPECT_TRUE(first->request->options.requiresOnDeviceRecognition);
    // The recognizer closed an utterance 1.25 s in; the rest of the audio went unheard.
    first->decoded = 1.25;
    first->hypothesize("go four");
    // The final text replaces the hypothesis "go four"; its surrounding spaces are trimmed before
    // the texts are joined with one space.
    first->finishRecognition(" go forward ");
    first->finish(true);

    auto second = nextTask(first);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(waitUntil([&] { return second->request->isEnded(); }));
    EXPECT_EQ(second->request->frames(), 24000 - 10000);
    // 1.75 s more reaches the file's end at 3.0 s, so no third task follows.
    second->decoded = 1.75;
    second->finishRecognition("ten meters");
    second->finish(true);

    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), "go forward ten meters");
    EXPECT_EQ(enUS->tasks.size(), 2u);
    EXPECT_TRUE(first->cancelled && second->cancelled); // cancelling ends every task
}

TEST_F(FileRecognizerTest, FeedsOnlyAFewSecondsAheadOfTheRecognizer) {
    const QString file = dir.filePath("long.wav");
    ASSERT_TRUE(writeTone(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 20.0));
    auto result = recognizeLater(file);
    auto task = nextTask();
    ASSERT_NE(task, nullptr);
    // The feeder may run this many frames ahead of what the recognizer reports decoded.
    const long long lead = static_cast<long long>(FileRecognizer::leadSeconds * 16000);
    ASSERT_TRUE(waitUntil([&] { return task->request->frames() > lead; }));
    // Settled once the feeder has looked at the recognizer's progress twice more and held back.
    const int checks = task->progressChecks;
    ASSERT_TRUE(waitUntil([&] { return task->progressChecks >= checks + 2; }));
    // Up to 4096 frames beyond the lead are tolerated, and the request must stay open since most
    // of the 20 s is still unfed.
    EXPECT_LE(task->request->frames(), lead + 4096);
    EXPECT_FALSE(task->request->isEnded());

    // Raising decoded to 12 s lets the feeder move on to 12 s plus the lead.
    task->decoded = 12.0; // the recognizer caught up: more audio follows
    ASSERT_TRUE(waitUntil([&] { return task->request->frames() > 12 * 16000 + lead; }));
    task->decoded = 20.0;
    ASSERT_TRUE(waitUntil([&] { return task->request->isEnded(); }));
    // All 20 * 16000 = 320000 frames are fed before the request ends.
    EXPECT_EQ(task->request->frames(), 20 * 16000);
    task->hypothesize("a tone"); // no final recognition: the last hypothesis counts
    task->finish(true);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), "a tone");
}

TEST_F(FileRecognizerTest, TaskFailuresAndNoSpeech) {
    const QString file = dir.filePath("short.wav");
    ASSERT_TRUE(writeTone(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 0.5));
    // No speech yields an empty text without throwing. A decoder failure throws
    // TranscriptionError, with the recognizer's message prefixed by "Speech recognition: ".
    const std::tuple<RecognitionError, QString> cases[] = {
        {{kRecognizerErrorDomain, static_cast<int>(RecognizerErrorCode::noSpeech), "No speech."},
         ""},
        {{kRecognizerErrorDomain, static_cast<int>(RecognizerErrorCode::decoderFailed),
          "The speech decoder rejected the audio."},
         "error: Speech recognition: The speech decoder rejected the audio."},
    };
    // Carried across iterations because the fake keeps its last task; each case waits for a task
    // different from the one before.
    std::shared_ptr<FakeRecognitionTask> previous;
    for (const auto& [error, expected] : cases) {
        SCOPED_TRACE(error.code);
        // Errors are turned into strings so that both outcomes compare as text.
        auto result = std::async(std::launch::async, [&]() -> QString {
            try {
                return FileRecognizer(recognizers).recognizeFile(file, liveModel());
            } catch (const TranscriptionError& e) {
                return "error: " + e.message();
            }
        });
        auto task = nextTask(previous);
        ASSERT_NE(task, nullptr);
        previous = task;
        ASSERT_TRUE(waitUntil([&] { return task->request->isEnded(); }));
        // 0.5 s decoded covers the whole short file before the task fails.
        task->decoded = 0.5;
        task->finish(false, error);
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(result.get(), expected);
    }
}

TEST_F(FileRecognizerTest, RefusesLocalesWithoutARecognizerAndUnreadableFiles) {
    const QString file = dir.filePath("short.wav");
    ASSERT_TRUE(writeTone(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 0.5));
    const QString garbage = dir.filePath("garbage.wav");
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("not audio at all");
    g.close();
    const QString oneHertz = dir.filePath("one-hertz.wav");
    // A one-frame-per-second file, to hit the sample-rate check.
    ASSERT_TRUE(writeTone(oneHertz, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, 90));
    const std::tuple<QString, const char*, QString> cases[] = {
        {oneHertz, "apple-en-US-ondevice", "Unsupported sample rate: 1 Hz."},
        {file, "apple-es-ES-ondevice",
         "Speech recognizer unavailable for Built-in Speech Spanish - On-Device"},
        {dir.filePath("missing.wav"), "apple-en-US-ondevice",
         readerErrorFor(dir.filePath("missing.wav"))},
        {garbage, "apple-en-US-ondevice", readerErrorFor(garbage)},
    };
    for (const auto& [path, id, message] : cases) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(message.isEmpty());
        // Init-captures copy the structured bindings, which a C++17 lambda cannot capture
        // directly.
        EXPECT_EQ(thrownMessage([&, p = path, i = id] {
                      FileRecognizer(recognizers).recognizeFile(p, *ModelPreferences::modelFor(i));
                  }),
                  message);
    }
    // Each case is refused before any recognition task starts.
    EXPECT_EQ(enUS->lastTask(), nullptr);
}

// The built-in recognizer ends its task at the pause between two phrases; both are heard.
TEST(FileRecognizerPocketSphinx, RecognizesEveryPhraseOfAFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("twice.wav");
    // Two copies of the phrase with 1.5 s of silence after each, so PocketSphinx ends a task at
    // the pause and another must pick up the rest.
    ASSERT_TRUE(writeGoForwardWav(file, 2, 1.5));
    PocketSphinxRecognizerFactory recognizers;
    const QString text =
        FileRecognizer(recognizers)
            .recognizeFile(file, *ModelPreferences::modelFor("apple-en-US-ondevice"));
    EXPECT_EQ(text, "go forward ten meters go forward ten meters");
}
