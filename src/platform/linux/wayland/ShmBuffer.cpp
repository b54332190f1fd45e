/*
 * Makes one ARGB8888 wl_buffer backed by a memfd that is mapped into this process, so the pixels
 * copyFrom writes are the ones the compositor reads. create sizes the file at four bytes a pixel,
 * maps it shared, wraps it in a pool and a buffer, and adds release as a listener so busy_ drops
 * when the compositor hands the buffer back. setBusy is the caller's half of that handshake, made
 * at commit. The destructor destroys the wl_buffer before it unmaps the memory.
 */
#include "platform/linux/wayland/ShmBuffer.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace quorvane {

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, QSize size) {
    // Four bytes a pixel with no row padding: a 300x40 panel gets a 1200-byte stride and 48000
    // bytes.
    const int stride = size.width() * 4;
    const size_t bytes = size_t(stride) * size_t(size.height());
    UniqueFd fd(memfd_create("quorvane-panel", MFD_CLOEXEC));
    if (fd.get() < 0 || ftruncate(fd.get(), off_t(bytes)) < 0) {
        std::fprintf(stderr, "quorvane: no shared memory for a %dx%d panel: %s\n", size.width(),
                     size.height(), std::strerror(errno));
        return nullptr;
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "quorvane: could not map %zu bytes for a panel: %s\n", bytes,
                     std::strerror(errno));
        return nullptr;
    }
    std::unique_ptr<ShmBuffer> buffer(new ShmBuffer);
    buffer->memory_ = memory;
    buffer->bytes_ = bytes;
    buffer->size_ = size;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd.get(), int32_t(bytes));
    buffer->buffer_ = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), stride,
                                                WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory; the pool and the file descriptor can go.
    wl_shm_pool_destroy(pool);
    // Static so the listener outlives this call; the buffer's own address is the data that release
    // receives.
    static constexpr wl_buffer_listener listener{release};
    wl_buffer_add_listener(buffer->buffer_, &listener, buffer.get());
    return buffer;
}

ShmBuffer::~ShmBuffer() {
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (memory_)
        munmap(memory_, bytes_);
}

void ShmBuffer::release(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->busy_ = false;
}

void ShmBuffer::copyFrom(const QImage& image) {
    const int rowBytes = size_.width() * 4;
    auto* out = static_cast<uchar*>(memory_);
    for (int y = 0; y < size_.height(); ++y)
        std::memcpy(out + size_t(y) * size_t(rowBytes), image.constScanLine(y), size_t(rowBytes));
}

} // namespace quorvane
