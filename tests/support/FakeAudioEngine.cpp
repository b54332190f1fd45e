/*
 * Implements the test's audio capture double and the factory that makes it. The factory builds
 * each FakeAudioEngine from its current settings, keeps a shared pointer to it, and gives the code
 * under test a Handle that forwards every call. Dropping the Handle calls release(), which stops
 * the engine, removes its tap and clears the configuration handler, while the factory's copy lets
 * the test still inspect it. Buffers reach the tap either from deliver(), which runs the tap on a
 * short-lived thread and joins it, or from a streaming thread that start() launches when
 * streamWhileRunning is set and stop() joins.
 */
#include "FakeAudioEngine.h"

#include <algorithm>
#include <chrono>

namespace quorvane::test {
namespace {

// What the factory hands out: forwards to a shared engine and releases it when dropped.
class Handle final : public AudioEngine {
public:
    explicit Handle(std::shared_ptr<FakeAudioEngine> engine)
        : engine_(std::move(engine)) {}
    // Releasing here marks the engine released as soon as the code under test drops it, even
    // though the factory still holds it and its destructor has not run.
    ~Handle() override { engine_->release(); }
    AudioFormat outputFormat() const override { return engine_->outputFormat(); }
    AudioFormat inputFormat() const override { return engine_->inputFormat(); }
    void installTap(int frames, Tap tap) override { engine_->installTap(frames, std::move(tap)); }
    void removeTap() override { engine_->removeTap(); }
    bool start(QString* error) override { return engine_->start(error); }
    void stop() override { engine_->stop(); }
    bool isRunning() const override { return engine_->isRunning(); }
    void setConfigurationChangeHandler(std::function<void()> handler) override {
        engine_->setConfigurationChangeHandler(std::move(handler));
    }
    AudioInput input() const override { return engine_->input(); }

private:
    std::shared_ptr<FakeAudioEngine> engine_;
};

} // namespace

FakeAudioEngine::FakeAudioEngine(AudioFormat output, AudioFormat input,
                                 std::optional<QString> startError, bool streamWhileRunning)
    : output_(output)
    , input_(input)
    , startError_(std::move(startError))
    , streamWhileRunning_(streamWhileRunning) {}

FakeAudioEngine::~FakeAudioEngine() {
    release();
}

// Taking tapMutex_ waits for any delivery in progress, since deliverNow holds it while the tap
// runs, so a tap is never replaced mid-call.
void FakeAudioEngine::installTap(int bufferFrames, Tap tap) {
    std::lock_guard guard(tapMutex_);
    tap_ = std::move(tap);
    bufferFrames_ = bufferFrames;
    ++tapInstalls_;
}

void FakeAudioEngine::removeTap() {
    std::lock_guard guard(tapMutex_);
    // A removal is counted only when a tap was present, so release() after an explicit removeTap()
    // does not count twice.
    if (tap_)
        ++tapRemovals_;
    tap_ = nullptr;
}

bool FakeAudioEngine::start(QString* error) {
    // Every call is counted, including failed ones and repeats while already running.
    ++starts_;
    if (startError_) {
        if (error)
            *error = *startError_;
        return false;
    }
    // The exchange makes a second start while running return true without launching a second
    // streaming thread.
    if (running_.exchange(true))
        return true;
    if (streamWhileRunning_) {
        std::lock_guard guard(streamMutex_);
        stream_ = std::thread([this] {
            const AudioFormat format = output_.isUsable() ? output_ : input_;
            // The buffer size is read once, when the thread begins: with no tap installed yet
            // (bufferFrames_ 0) it uses 1024 frames, so a mono format gives 1024 zero samples and
            // a stereo one 2048.
            const int frames = bufferFrames_.load() > 0 ? bufferFrames_.load() : 1024;
            const std::vector<float> silence(static_cast<size_t>(frames * format.channelCount),
                                             0.0f);
            while (running_.load()) {
                if (deliverNow(silence, format))
                    ++streamed_;
                // The short pause keeps the loop from spinning; passes where no tap is set or the
                // engine has stopped are not counted in streamed_.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    return true;
}

void FakeAudioEngine::joinStream() {
    // streamMutex_ keeps concurrent stop() calls from both joining the same thread.
    std::lock_guard guard(streamMutex_);
    if (stream_.joinable())
        stream_.join();
}

void FakeAudioEngine::stop() {
    // Clearing running_ first lets the streaming loop leave its while, so the join below returns.
    running_ = false;
    joinStream();
}

void FakeAudioEngine::setConfigurationChangeHandler(std::function<void()> handler) {
    std::lock_guard guard(handlerMutex_);
    handler_ = std::move(handler);
}

bool FakeAudioEngine::hasTap() const {
    std::lock_guard guard(tapMutex_);
    return static_cast<bool>(tap_);
}

bool FakeAudioEngine::hasConfigurationHandler() const {
    std::lock_guard guard(handlerMutex_);
    return static_cast<bool>(handler_);
}

// tapMutex_ is held for the whole tap call, so removeTap() and installTap() wait until the tap
// returns.
bool FakeAudioEngine::deliverNow(const std::vector<float>& samples, const AudioFormat& format) {
    std::lock_guard guard(tapMutex_);
    if (!running_.load() || !tap_)
        return false;
    tap_(AudioBuffer{std::span<const float>(samples), format});
    return true;
}

bool FakeAudioEngine::deliver(const std::vector<float>& samples,
                              std::optional<AudioFormat> format) {
    // The default format is chosen as the streaming thread chooses it: output when usable, else
    // input.
    const AudioFormat f = format.value_or(output_.isUsable() ? output_ : input_);
    bool received = false;
    // The tap runs on a fresh thread that is joined, so it sees a thread other than the test's
    // while the caller still gets the result at once; the reference capture stays valid because
    // join() returns before the locals end.
    std::thread([&] { received = deliverNow(samples, f); }).join();
    return received;
}

bool FakeAudioEngine::fireConfigurationChange() {
    std::function<void()> handler;
    {
        std::lock_guard guard(handlerMutex_);
        handler = handler_;
    }
    if (!handler)
        return false;
    std::thread([&] { handler(); }).join();
    return true;
}

void FakeAudioEngine::release() {
    // Stopping first ends the streaming thread before the tap is removed. Both the Handle and the
    // destructor call this, so a handed-out engine passes through it twice; the second pass finds
    // nothing to stop, no tap to count and no handler to clear.
    stop();
    removeTap();
    setConfigurationChangeHandler(nullptr);
    released_ = true;
}

std::unique_ptr<AudioEngine> FakeAudioEngineFactory::makeAudioEngine(const QString& inputName) {
    std::lock_guard guard(mutex_);
    // The factory's settings are read at this moment, so changing them later affects only engines
    // made afterwards.
    auto engine = std::make_shared<FakeAudioEngine>(output, input, startError, streamWhileRunning);
    requestedInputs.push_back(inputName);
    // The requested name is tried first, then defaultInput, skipping an empty name; if neither is
    // offered, recordsFrom stays default-constructed. For example, asking for "usb" with only
    // built_in_mic offered records from built_in_mic.
    for (const QString& wanted : {inputName, defaultInput}) {
        const auto found = std::find_if(offered.begin(), offered.end(),
                                        [&](const AudioInput& i) { return i.name == wanted; });
        if (!wanted.isEmpty() && found != offered.end()) {
            engine->recordsFrom = *found;
            break;
        }
    }
    engines_.push_back(engine);
    return std::make_unique<Handle>(engine);
}

std::optional<AudioEngineFactory::Inputs> FakeAudioEngineFactory::inputs(QString* error) {
    std::lock_guard guard(mutex_);
    if (inputsError) {
        if (error)
            *error = *inputsError;
        return std::nullopt;
    }
    return Inputs{offered, defaultInput};
}

std::shared_ptr<FakeAudioEngine> FakeAudioEngineFactory::last() const {
    std::lock_guard guard(mutex_);
    return engines_.empty() ? nullptr : engines_.back();
}

int FakeAudioEngineFactory::made() const {
    std::lock_guard guard(mutex_);
    return static_cast<int>(engines_.size());
}

} // namespace quorvane::test
