#pragma once

#include "platform/AudioEngine.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorvane::test {

// A capture graph driven by the test. Buffers and configuration changes arrive on
// threads of its own, as they would from the audio server.
class FakeAudioEngine final : public AudioEngine {
public:
    FakeAudioEngine(AudioFormat output, AudioFormat input, std::optional<QString> startError,
                    bool streamWhileRunning);
    ~FakeAudioEngine() override;

    AudioFormat outputFormat() const override { return output_; }
    AudioFormat inputFormat() const override { return input_; }
    void installTap(int bufferFrames, Tap tap) override;
    void removeTap() override;
    bool start(QString* error) override;
    void stop() override;
    bool isRunning() const override { return running_.load(); }
    void setConfigurationChangeHandler(std::function<void()> handler) override;
    AudioInput input() const override { return recordsFrom; }

    // The input it stands for; set by the factory before the engine is handed out.
    AudioInput recordsFrom;

    // Delivers one buffer of `samples` (interleaved, in `format`, by default the tap's
    // format) to the tap from another thread and returns once the tap has returned. False
    // when nothing received it (not running or no tap).
    bool deliver(const std::vector<float>& samples, std::optional<AudioFormat> format = {});
    // Reports a device change from another thread; false when no handler was set.
    bool fireConfigurationChange();
    // Called by the owner's handle when the engine is dropped.
    void release();

    int tapInstalls() const { return tapInstalls_.load(); }
    int tapRemovals() const { return tapRemovals_.load(); }
    int starts() const { return starts_.load(); }
    bool hasTap() const;
    bool hasConfigurationHandler() const;
    bool isReleased() const { return released_.load(); }
    int bufferFrames() const { return bufferFrames_.load(); }
    long long streamedBuffers() const { return streamed_.load(); }

private:
    bool deliverNow(const std::vector<float>& samples, const AudioFormat& format);
    void joinStream();

    const AudioFormat output_;
    const AudioFormat input_;
    const std::optional<QString> startError_;
    const bool streamWhileRunning_;

    mutable std::mutex tapMutex_; // held while the tap runs
    Tap tap_;
    mutable std::mutex handlerMutex_;
    std::function<void()> handler_;
    std::atomic<bool> running_{false};
    std::atomic<bool> released_{false};
    std::atomic<int> tapInstalls_{0};
    std::atomic<int> tapRemovals_{0};
    std::atomic<int> starts_{0};
    std::atomic<int> bufferFrames_{0};
    std::atomic<long long> streamed_{0};
    std::mutex streamMutex_;
    std::thread stream_;
};

// Makes FakeAudioEngines with the settings below (read when an engine is made) and keeps
// every one it made, so the test can reach engines the code under test let go of.
class FakeAudioEngineFactory final : public AudioEngineFactory {
public:
    // An engine on the input of `inputs` named inputName, else on the default one.
    std::unique_ptr<AudioEngine> makeAudioEngine(const QString& inputName) override;
    // `inputs` and `defaultInput`; absent with inputsError when that is set.
    std::optional<Inputs> inputs(QString* error) override;

    // The newest engine; null before the first.
    std::shared_ptr<FakeAudioEngine> last() const;
    int made() const;

    AudioFormat output{48000, 1};
    AudioFormat input{48000, 1};
    std::optional<QString> startError;
    bool streamWhileRunning = false; // feed silence continuously while running
    std::vector<AudioInput> offered{{"built_in_mic", "Built-in Microphone"}};
    QString defaultInput = "built_in_mic";
    std::optional<QString> inputsError;   // the sound server cannot be asked
    std::vector<QString> requestedInputs; // what each makeAudioEngine asked for

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeAudioEngine>> engines_;
};

} // namespace quorvane::test
