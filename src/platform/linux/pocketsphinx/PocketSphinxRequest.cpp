/*
 * Queues audio between the producer thread and the task's worker under one mutex. append adds a
 * copy of each buffer, and take hands over everything queued at once. endAudio, close and claim
 * change flags that take, append and startTask check.
 */
#include "platform/linux/pocketsphinx/PocketSphinxRequest.h"

namespace quorvane {

void PocketSphinxRequest::append(const AudioBuffer& buffer) {
    if (buffer.samples.empty())
        return;
    // The samples are copied before the lock is taken, so the lock covers only the push.
    Chunk chunk{std::vector<float>(buffer.samples.begin(), buffer.samples.end()), buffer.format};
    std::lock_guard guard(mutex_);
    // After endAudio or close, new audio is dropped.
    if (ended_ || closed_)
        return;
    queue_.push_back(std::move(chunk));
    changed_.notify_all();
}

void PocketSphinxRequest::endAudio() {
    std::lock_guard guard(mutex_);
    ended_ = true;
    changed_.notify_all();
}

PocketSphinxRequest::Batch PocketSphinxRequest::take(const std::function<bool()>& stopRequested) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !queue_.empty() || ended_ || stopRequested(); });
    Batch batch;
    // Swapping empties the queue; the batch can hold no chunks when the wait ended on a stop or on
    // the end of the audio.
    batch.chunks.swap(queue_);
    batch.ended = ended_;
    return batch;
}

void PocketSphinxRequest::wake() {
    std::lock_guard guard(mutex_);
    changed_.notify_all();
}

void PocketSphinxRequest::close() {
    std::lock_guard guard(mutex_);
    closed_ = true;
    // Nothing is notified, since closing happens only as the task's worker finishes.
    queue_.clear();
}

bool PocketSphinxRequest::claim() {
    std::lock_guard guard(mutex_);
    if (claimed_)
        return false;
    claimed_ = true;
    return true;
}

} // namespace quorvane
