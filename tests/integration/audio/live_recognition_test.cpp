// The microphone binding and the recognizer binding together: what pacat plays into the
// virtual microphone is captured by PulseAudio and recognized by PocketSphinx.
#include "PulseTestServer.h"
#include "RecordingTaskDelegate.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognizerFactory.h"
#include "platform/linux/pulseaudio/PulseAudioEngine.h"

#include <gtest/gtest.h>

using namespace quorvane;
using Event = quorvane::test::RecognitionEvent;
using quorvane::test::PulseTestServer;
using quorvane::test::RecordingTaskDelegate;

TEST(LiveRecognition, RecognizesSpeechPlayedIntoTheVirtualMicrophone) {
    // Without a session Pulse server the test is skipped rather than failed.
    if (!PulseTestServer::sessionHasPulse())
        GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/test-env";
    PulseTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    PocketSphinxRecognizerFactory factory;
    auto recognizer = factory.recognizerForLocale(QStringLiteral("en-US"));
    ASSERT_NE(recognizer, nullptr);
    ASSERT_TRUE(recognizer->isAvailable());

    // The engine captures from the test server's virtual microphone.
    PulseAudioEngine engine(server.address());
    ASSERT_TRUE(engine.outputFormat().isUsable());
    auto request = recognizer->makeRequest({});
    auto delegate = std::make_shared<RecordingTaskDelegate>();
    auto task = recognizer->startTask(request, delegate);
    // The tap is installed before start, so no captured buffer misses the request; the lambda's
    // copy of request keeps the request alive.
    engine.installTap(1024, [request](const AudioBuffer& buffer) { request->append(buffer); });
    QString error;
    ASSERT_TRUE(engine.start(&error)) << error.toStdString();

    ASSERT_TRUE(
        server.play(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"), 16000, 1));
    // The pause after the phrase closes the utterance and ends the task by itself.
    const bool endedByPause = delegate->waitForFinish(std::chrono::seconds(10));
    // The tap is removed first, so nothing more is appended once the audio may be ended.
    engine.removeTap();
    engine.stop();
    // If no pause ended the task within 10 s, endAudio still finishes it, so the checks below run
    // and the EXPECT on endedByPause records the failure.
    if (!endedByPause) {
        request->endAudio();
        ASSERT_TRUE(delegate->waitForFinish());
    }
    EXPECT_TRUE(endedByPause);
    EXPECT_FALSE(delegate->texts(Event::hypothesis).isEmpty());
    EXPECT_EQ(delegate->texts(Event::recognition),
              QStringList{QStringLiteral("go forward ten meters")});
    // The last report must be a successful finish.
    const std::vector<Event> events = delegate->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Event::finished);
    EXPECT_TRUE(events.back().successfully);
}
