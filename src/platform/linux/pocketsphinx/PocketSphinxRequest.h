#pragma once

#include "platform/SpeechRecognizer.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace quorvane {

// Audio queued for one PocketSphinx task. append() only copies the samples, so the audio
// thread never waits for the decoder.
class PocketSphinxRequest final : public RecognitionRequest {
public:
    explicit PocketSphinxRequest(RecognitionRequestOptions options)
        : options(options) {}

    void append(const AudioBuffer& buffer) override;
    void endAudio() override;

    struct Chunk {
        std::vector<float> samples;
        AudioFormat format;
        AudioBuffer view() const { return AudioBuffer{samples, format}; }
    };
    struct Batch {
        std::vector<Chunk> chunks;
        bool ended = false; // no audio follows these chunks
    };
    // Waits until audio is queued, the audio has ended or stopRequested(), and takes
    // everything queued.
    Batch take(const std::function<bool()>& stopRequested);
    // Makes a waiting take() check its stop condition again.
    void wake();
    // Binds the request to its one task; false when a task already has it.
    bool claim();
    // The task has ended: queued and later audio is dropped.
    void close();

    const RecognitionRequestOptions options;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Chunk> queue_;
    bool ended_ = false;
    bool claimed_ = false;
    bool closed_ = false;
};

} // namespace quorvane
