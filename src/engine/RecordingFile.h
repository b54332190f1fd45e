#pragma once

#include "platform/AudioEngine.h"
#include "platform/ExclusiveFile.h"

#include <QString>
#include <memory>

struct sf_private_tag;

namespace quorvane {

// An open CAF recording of 32-bit float samples at the microphone's format, created
// exclusively (mode 0600) in a private folder. Closing (destruction) finalizes it; the
// file itself stays on disk until someone deletes it.
class RecordingFile {
public:
    // Creates "quorvane_local_<UUID>.caf" in directory; null with the reason in `error`
    // when the folder is missing or the file cannot be created or opened.
    static std::unique_ptr<RecordingFile> create(const QString& directory,
                                                 const AudioFormat& format, QString* error);
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    const QString& path() const { return path_; }
    const AudioFormat& format() const { return format_; }

    // Appends the buffer's frames; false with the reason in `error` when the buffer's
    // format differs from the file's or the disk refuses the write.
    bool write(const AudioBuffer& buffer, QString* error);

private:
    RecordingFile(std::unique_ptr<ExclusiveFile> file, QString path, AudioFormat format);

    sf_private_tag* handle_ = nullptr;
    // Ours: libsndfile reaches the descriptor through callbacks and never closes it.
    std::unique_ptr<ExclusiveFile> file_;
    int fd_;
    QString path_;
    AudioFormat format_;
};

} // namespace quorvane
