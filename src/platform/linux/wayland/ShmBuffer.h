#pragma once

#include <QImage>
#include <QSize>
#include <memory>

struct wl_buffer;
struct wl_shm;

namespace quorvane {

// One ARGB8888 (premultiplied, as QImage::Format_ARGB32_Premultiplied on little-endian) buffer
// in a shared-memory file the compositor reads; busy from a commit until the compositor
// releases it.
class ShmBuffer {
public:
    // Null (with a warning naming the size and the reason) when the memory cannot be made.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, QSize size);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* buffer() const { return buffer_; }
    QSize size() const { return size_; }
    bool busy() const { return busy_; }
    void setBusy() { busy_ = true; }
    // Copies an image of this buffer's size and format in.
    void copyFrom(const QImage& image);

private:
    ShmBuffer() = default;
    static void release(void* data, wl_buffer*);

    wl_buffer* buffer_ = nullptr;
    void* memory_ = nullptr;
    size_t bytes_ = 0;
    QSize size_;
    bool busy_ = false;
};

} // namespace quorvane
