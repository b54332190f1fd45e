// The PulseAudio engine against a real server: a private one per test, laid out like the
// test session's virtual microphone, so removing sources cannot disturb other tests.
#include "PulseTestServer.h"
#include "WaitUntil.h"
#include "platform/linux/pulseaudio/PulseAudioEngine.h"
#include "platform/linux/pulseaudio/PulseAudioEngineFactory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace quorvane;
using quorvane::test::PulseTestServer;
using quorvane::test::waitUntil;

namespace {

const QString kGoForward = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");

struct Capture {
    std::mutex mutex;
    std::vector<float> samples;
    std::vector<int> frameCounts;
    std::vector<AudioFormat> formats;
    std::atomic<int> calls{0};

    AudioEngine::Tap tap() {
        return [this](const AudioBuffer& b) {
            std::lock_guard guard(mutex);
            samples.insert(samples.end(), b.samples.begin(), b.samples.end());
            frameCounts.push_back(b.frameCount());
            formats.push_back(b.format);
            ++calls;
        };
    }
};

std::vector<int16_t> readRaw(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
}

#define REQUIRE_PULSE()                                                                            \
    if (!PulseTestServer::sessionHasPulse())                                                       \
    GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/test-env"

} // namespace

// The file is played into the server while the tap records, and then the captured stream is
// checked three ways: the size and format of each buffer, the total duration against wall-clock
// time, and the length and loudness of the sound itself.
TEST(PulseAudioEngine, CapturesWhatIsPlayedIntoTheFeedInBuffersOfTheRequestedSize) {
    REQUIRE_PULSE();
    PulseTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    PulseAudioEngine engine(server.address());
    EXPECT_EQ(engine.sourceName(), QStringLiteral("quorvane_mic"));
    EXPECT_EQ(engine.outputFormat().sampleRate, 48000);
    EXPECT_EQ(engine.outputFormat().channelCount, 1);
    EXPECT_EQ(engine.inputFormat().sampleRate, 48000);

    Capture capture;
    // Buffers of 1024 frames are requested; the loop below asserts that every delivered buffer has
    // exactly that many frames, in mono at 48000 Hz.
    engine.installTap(1024, capture.tap());
    QString error;
    ASSERT_TRUE(engine.start(&error)) << error.toStdString();
    EXPECT_TRUE(engine.isRunning());
    // Timing starts only after the first buffer has arrived, so stream start-up is not counted,
    // and samplesBefore excludes the audio captured before the clock began.
    ASSERT_TRUE(waitUntil([&] { return capture.calls > 0; }, 3000));
    QElapsedTimer clock;
    clock.start();
    size_t samplesBefore = 0;
    {
        std::lock_guard guard(capture.mutex);
        samplesBefore = capture.samples.size();
    }
    // play is given the file's own rate and channel count, while the engine delivers 48000 Hz;
    // from here on, the played and captured sounds are compared in seconds, not in samples.
    ASSERT_TRUE(server.play(kGoForward, 16000, 1));
    QThread::msleep(300);
    engine.stop();
    // elapsed runs from just after the first buffer to just after stop, so it covers the play call
    // and the 300 ms pause.
    const double elapsed = clock.elapsed() / 1000.0;
    EXPECT_FALSE(engine.isRunning());

    std::lock_guard guard(capture.mutex);
    ASSERT_FALSE(capture.frameCounts.empty());
    for (size_t i = 0; i < capture.frameCounts.size(); ++i) {
        ASSERT_EQ(capture.frameCounts[i], 1024) << "buffer " << i;
        ASSERT_EQ(capture.formats[i].sampleRate, 48000) << "buffer " << i;
        ASSERT_EQ(capture.formats[i].channelCount, 1) << "buffer " << i;
    }
    // The monitor runs in real time: about as many frames as time went by, less what was
    // still in flight at the stop.
    const double captured = (capture.samples.size() - samplesBefore) / 48000.0;
    // The window is asymmetric: for an elapsed of 2.0 s, captured must lie between 1.85 s and 2.05
    // s, allowing more for audio still in flight than for any excess.
    EXPECT_GT(captured, elapsed - 0.15);
    EXPECT_LT(captured, elapsed + 0.05);

    // The sound itself: it lasts as long as the file and is as loud.
    const std::vector<int16_t> played = readRaw(kGoForward);
    ASSERT_FALSE(played.empty());
    // For example, 32000 samples at 16000 Hz give 2.0 s; the check further down requires more than
    // one second.
    const double playedSeconds = played.size() / 16000.0;
    int playedPeak = 0;
    size_t firstLoud = 0, lastLoud = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        playedPeak = std::max(playedPeak, std::abs(int(played[i])));
    }
    // The threshold is a quarter of the file's peak, scaled to the float range of the captured
    // samples; for example, a peak of 16384 gives 0.125.
    const float threshold = 0.25f * playedPeak / 32768.0f;
    for (size_t i = 0; i < played.size(); ++i) {
        // This records the span from the first to the last sample above the threshold, so the
        // quiet lead-in and tail of the file do not count towards loudPlayed.
        if (std::abs(played[i]) / 32768.0f > threshold) {
            if (firstLoud == 0)
                firstLoud = i;
            lastLoud = i;
        }
    }
    // The played span is divided by 16000 and the captured span (below) by 48000, so the two spans
    // can be compared in seconds despite the different rates.
    const double loudPlayed = (lastLoud - firstLoud) / 16000.0;
    float capturedPeak = 0;
    size_t firstCaptured = 0, lastCaptured = 0;
    // All captured samples are scanned, including those from before samplesBefore, with the same
    // threshold as the file, so both spans measure the same loud part.
    for (size_t i = 0; i < capture.samples.size(); ++i) {
        const float v = std::abs(capture.samples[i]);
        capturedPeak = std::max(capturedPeak, v);
        if (v > threshold) {
            if (firstCaptured == 0)
                firstCaptured = i;
            lastCaptured = i;
        }
    }
    EXPECT_GT(playedSeconds, 1.0);
    EXPECT_NEAR((lastCaptured - firstCaptured) / 48000.0, loudPlayed, 0.1);
    // The captured peak must be within 20% of the played peak; for example, a played peak of 0.5
    // accepts anything from 0.4 to 0.6.
    EXPECT_NEAR(capturedPeak, playedPeak / 32768.0f, 0.2 * playedPeak / 32768.0f);
}

TEST(PulseAudioEngine, RemoveTapAndStopReturnOnlyOnceTheTapHasFinished) {
    REQUIRE_PULSE();
    PulseTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    for (const bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "stop()" : "removeTap()");
        PulseAudioEngine engine(server.address());
        std::atomic<bool> inTap{false};
        std::atomic<int> calls{0};
        // The tap sleeps while inTap is true, so a stop or removeTap that returned during a
        // delivery would very likely observe inTap still set.
        engine.installTap(256, [&](const AudioBuffer&) {
            inTap = true;
            QThread::msleep(3); // widen the window in which the caller could slip through
            ++calls;
            inTap = false;
        });
        QString error;
        ASSERT_TRUE(engine.start(&error)) << error.toStdString();
        ASSERT_TRUE(waitUntil([&] { return calls >= 5; }, 3000));
        if (byStop)
            engine.stop();
        else
            engine.removeTap();
        // inTap can only be false here if the call above waited for any running delivery to finish
        // before it returned.
        EXPECT_FALSE(inTap);
        const int after = calls;
        // removeTap leaves the stream running and stop ends it, so only the stop branch must
        // restart the engine further down.
        EXPECT_EQ(engine.isRunning(), !byStop);
        // Buffers are delivered one after another on the connection's thread: once a new
        // tap has had one, the old one can get no more.
        std::atomic<int> markerCalls{0};
        // In the removeTap branch this is a second removeTap with no tap installed; in both
        // branches it clears the old tap before the marker tap is installed.
        engine.removeTap();
        engine.installTap(256, [&](const AudioBuffer&) { ++markerCalls; });
        if (byStop)
            ASSERT_TRUE(engine.start(&error)) << error.toStdString();
        ASSERT_TRUE(waitUntil([&] { return markerCalls > 0; }, 3000));
        // The old tap's count is unchanged even though the marker tap has run, which shows that no
        // delivery reached the old tap after the call returned.
        EXPECT_EQ(calls, after);
    }
}

TEST(PulseAudioEngine, StartsAgainAfterStop) {
    REQUIRE_PULSE();
    PulseTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    PulseAudioEngine engine(server.address());
    Capture capture;
    engine.installTap(1024, capture.tap());
    QString error;
    ASSERT_TRUE(engine.start(&error)) << error.toStdString();
    // At least two buffers are awaited, so the stream is known to be flowing, not just opened,
    // before the first stop.
    ASSERT_TRUE(waitUntil([&] { return capture.calls >= 2; }, 3000));
    engine.stop();
    engine.stop(); // a second stop does nothing
    const int before = capture.calls;
    ASSERT_TRUE(engine.start(&error)) << error.toStdString();
    // The tap installed before the first start is still in place after stop, so the same Capture
    // keeps counting across the restart.
    EXPECT_TRUE(waitUntil([&] { return capture.calls >= before + 2; }, 3000));
}

// Describes one scenario: name labels the trace, act changes the server while capture runs, and
// expectChange says whether the change handler must fire.
struct ChangeCase {
    const char* name;
    void (*act)(PulseTestServer&);
    bool expectChange;
};

TEST(PulseAudioEngine, ReportsSourceAndServerChangesDuringCapture) {
    REQUIRE_PULSE();
    const ChangeCase cases[] = {
        {"the recorded source is removed",
         [](PulseTestServer& s) {
             // moduleIndex finds the module that provides quorvane_mic; unloading it removes the
             // very source the engine is recording.
             s.pactl({QStringLiteral("unload-module"),
                      QString::number(s.moduleIndex(QStringLiteral("module-remap-source")))});
         },
         true},
        {"another source becomes the default",
         [](PulseTestServer& s) {
             // The new source remaps the same monitor as the original, so only the switch of the
             // default marks the engine as stale.
             s.pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                      QStringLiteral("source_name=quorvane_mic2"),
                      QStringLiteral("master=quorvane_feed.monitor")});
             s.pactl({QStringLiteral("set-default-source"), QStringLiteral("quorvane_mic2")});
         },
         true},
        {"the server goes away", [](PulseTestServer& s) { s.kill(); }, true},
        {"the default sink changes, not the source",
         [](PulseTestServer& s) {
             // Only the sink side changes here; the engine records a source, so this must not
             // count as a change.
             s.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                      QStringLiteral("sink_name=other")});
             s.pactl({QStringLiteral("set-default-sink"), QStringLiteral("other")});
         },
         false},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case keeps a killed server or an unloaded module from affecting
        // the next case.
        PulseTestServer server;
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        PulseAudioEngine engine(server.address());
        std::atomic<int> changes{0};
        engine.setConfigurationChangeHandler([&] { ++changes; });
        Capture capture;
        engine.installTap(1024, capture.tap());
        QString error;
        ASSERT_TRUE(engine.start(&error)) << error.toStdString();
        ASSERT_TRUE(waitUntil([&] { return capture.calls >= 2; }, 3000));
        c.act(server);
        if (c.expectChange) {
            EXPECT_TRUE(waitUntil([&] { return changes > 0; }, 3000));
            // The extra 100 ms gives a duplicate report time to arrive; exactly one is allowed.
            QThread::msleep(100);
            EXPECT_EQ(changes, 1) << "a stale engine reports once";
        } else {
            // 500 ms gives a wrongly fired handler time to show up before the count is checked.
            QThread::msleep(500);
            EXPECT_EQ(changes, 0);
            EXPECT_TRUE(engine.isRunning());
        }
        engine.stop();
    }
}

TEST(PulseAudioEngine, ANewEngineFollowsTheNewDefaultSourceAfterTheOldOneIsRemoved) {
    REQUIRE_PULSE();
    PulseTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    PulseAudioEngineFactory factory(server.address());
    // An empty name asks for the default source; see the cases in the last test.
    auto first = factory.makeAudioEngine({});
    std::atomic<int> changes{0};
    first->setConfigurationChangeHandler([&] { ++changes; });
    QString error;
    ASSERT_TRUE(first->start(&error)) << error.toStdString();

    server.pactl({QStringLiteral("unload-module"),
                  QString::number(server.moduleIndex(QStringLiteral("module-remap-source")))});
    // channels=2 makes the replacement source stereo, so the second engine can only report two
    // channels if it read the new default.
    server.pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                  QStringLiteral("source_name=quorvane_mic2"),
                  QStringLiteral("master=quorvane_feed.monitor"), QStringLiteral("channels=2")});
    server.pactl({QStringLiteral("set-default-source"), QStringLiteral("quorvane_mic2")});
    // Waiting for the change report ensures the server has applied the new default before the
    // second engine is made.
    EXPECT_TRUE(waitUntil([&] { return changes > 0; }, 3000));

    auto second = factory.makeAudioEngine({});
    EXPECT_EQ(second->outputFormat().sampleRate, 48000);
    EXPECT_EQ(second->outputFormat().channelCount, 2);
    Capture capture;
    second->installTap(512, capture.tap());
    ASSERT_TRUE(second->start(&error)) << error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return capture.calls >= 2; }, 3000));
    second->stop();
    std::lock_guard guard(capture.mutex);
    EXPECT_EQ(capture.frameCounts.front(), 512);
    EXPECT_EQ(capture.formats.front().channelCount, 2);
    // 512 frames of 2 channels make 1024 samples per buffer, so any number of whole buffers leaves
    // a total that is a multiple of 1024.
    EXPECT_EQ(capture.samples.size() % 1024, 0u);
}

// This test needs no running server, so it does not skip when PULSE_SERVER is unset.
TEST(PulseAudioEngine, WithoutAServerFormatsAreUnusableAndStartFailsWithTheReason) {
    PulseAudioEngineFactory factory(QStringLiteral("unix:/nonexistent/quorvane/pulse.sock"));
    auto engine = factory.makeAudioEngine({});
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->outputFormat().isUsable());
    EXPECT_FALSE(engine->inputFormat().isUsable());
    engine->installTap(1024, [](const AudioBuffer&) {});
    engine->setConfigurationChangeHandler([] {});
    QString error;
    EXPECT_FALSE(engine->start(&error));
    // The reason reported by start is the text of the connection failure itself.
    EXPECT_EQ(error, QStringLiteral("Connection refused"));
    EXPECT_FALSE(engine->isRunning());
    // stop and removeTap on an engine that never started must simply return.
    engine->stop();
    engine->removeTap();
}

TEST(PulseAudioEngine, WithoutAMicrophoneFormatsAreUnusableAndStartFailsWithTheReason) {
    REQUIRE_PULSE();
    // The monitor of an output plays back what the speakers play: it is never recorded.
    for (const auto layout :
         {PulseTestServer::Layout::empty, PulseTestServer::Layout::monitorOnly}) {
        // Both layouts must behave the same way, because a monitor is not offered as a microphone.
        SCOPED_TRACE(layout == PulseTestServer::Layout::empty ? "no source" : "only a monitor");
        PulseTestServer server(layout);
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        PulseAudioEngine engine(server.address());
        EXPECT_FALSE(engine.outputFormat().isUsable());
        EXPECT_FALSE(engine.inputFormat().isUsable());
        EXPECT_EQ(engine.sourceName(), QString());
        QString error;
        EXPECT_FALSE(engine.start(&error));
        EXPECT_EQ(error, QStringLiteral("No such entity"));
        EXPECT_FALSE(engine.isRunning());
    }
}

TEST(PulseAudioEngine, WithoutAnAddressFollowsTheSessionsServer) {
    REQUIRE_PULSE();
    // Only records from the session's shared server; changes nothing there.
    PulseAudioEngineFactory factory;
    auto engine = factory.makeAudioEngine({});
    // sourceName belongs to the concrete engine, so the pointer from the factory is cast down;
    // this relies on the factory returning a PulseAudioEngine.
    EXPECT_EQ(static_cast<PulseAudioEngine&>(*engine).sourceName(), QStringLiteral("quorvane_mic"));
    EXPECT_EQ(engine->outputFormat().sampleRate, 48000);
    EXPECT_EQ(engine->outputFormat().channelCount, 1);
    Capture capture;
    engine->installTap(1024, capture.tap());
    QString error;
    ASSERT_TRUE(engine->start(&error)) << error.toStdString();
    EXPECT_TRUE(waitUntil([&] { return capture.calls >= 2; }, 3000));
    engine->stop();
}

// An engine made for a chosen input records from it and ignores a new default; a name the
// server does not offer as an input (missing, or the monitor of an output) gets the default.
// The factory lists the inputs without the monitors.
TEST(PulseAudioEngine, RecordsTheChosenInputOrTheDefaultWhenItIsMissing) {
    REQUIRE_PULSE();
    PulseTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    // addMicrophone returns a negative value when it fails.
    ASSERT_GE(
        server.addMicrophone(QStringLiteral("quorvane_mic2"), QStringLiteral("Second Microphone")),
        0);
    PulseAudioEngineFactory factory(server.address());
    QString error;
    const auto inputs = factory.inputs(&error);
    ASSERT_TRUE(inputs) << error.toStdString();
    // Exactly two inputs are listed: the original microphone and the one added above, with no
    // monitors among them.
    ASSERT_EQ(inputs->inputs.size(), 2u);
    EXPECT_EQ(inputs->inputs[1].name, "quorvane_mic2");
    EXPECT_EQ(inputs->inputs[1].description, "Second Microphone");
    EXPECT_EQ(inputs->defaultName, "quorvane_mic");

    struct Case {
        const char* asked;
        const char* records;
    } cases[] = {{"quorvane_mic2", "quorvane_mic2"},
                 {"", "quorvane_mic"},
                 {"unplugged_headset", "quorvane_mic"},
                 {"quorvane_feed.monitor", "quorvane_mic"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // Each engine is made and dropped straight away; only its resolved input is checked.
        EXPECT_EQ(factory.makeAudioEngine(c.asked)->input().name, c.records);
    }

    // Speech into the second microphone reaches the engine made for it.
    auto chosen = factory.makeAudioEngine(QStringLiteral("quorvane_mic2"));
    std::atomic<int> changes{0};
    chosen->setConfigurationChangeHandler([&] { ++changes; });
    Capture capture;
    chosen->installTap(1024, capture.tap());
    ASSERT_TRUE(chosen->start(&error)) << error.toStdString();
    // The speech is played into the feed behind the second microphone, so only an engine recording
    // that microphone can hear it.
    ASSERT_TRUE(server.play(kGoForward, 16000, 1, QStringLiteral("quorvane_mic2_feed")));
    // Ten buffers of 1024 frames give the playback time to reach the tap before the peak is read.
    ASSERT_TRUE(waitUntil([&] { return capture.calls >= 10; }, 3000));
    {
        std::lock_guard guard(capture.mutex);
        float peak = 0;
        for (float s : capture.samples)
            peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.05f) << "the speech was heard";
    }
    // A new default is no change for an engine on a chosen input.
    server.pactl({QStringLiteral("set-default-source"), QStringLiteral("quorvane_mic2")});
    server.pactl({QStringLiteral("set-default-source"), QStringLiteral("quorvane_mic")});
    // The predicate is never true, so this simply waits 500 ms for any change report to arrive.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(changes, 0);
    chosen->stop();
}
