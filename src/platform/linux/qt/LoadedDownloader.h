#pragma once

#include "platform/Downloader.h"

#include <memory>
#include <string>

namespace quorvane {

class LoadedLibrary;

// A Downloader that loads the real one from a library the first time a download starts
// (the program's network library, which alone links Qt Network), so a run that downloads
// nothing maps none of it. Main thread only, like the downloader it loads.
class LoadedDownloader final : public Downloader {
public:
    // library is the full path; entry the name of its `Downloader* ENTRY()`.
    LoadedDownloader(std::string library, std::string entry);
    ~LoadedDownloader() override;

    // As the loaded downloader's start. When the library or its entry cannot be had, the
    // transfer ends as failed (through onFinished, later, as any failure) with the reason,
    // and the next start tries again.
    std::unique_ptr<DownloadTransfer> start(const QUrl& url, int fd, qint64 maxBytes,
                                            Callbacks callbacks) override;

private:
    std::string library_;
    std::string entry_;
    std::unique_ptr<LoadedLibrary> loaded_;
    std::unique_ptr<Downloader> downloader_;
};

} // namespace quorvane
