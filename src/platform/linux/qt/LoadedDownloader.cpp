#include "platform/linux/qt/LoadedDownloader.h"

#include "platform/LoadedLibrary.h"

#include <QObject>
#include <QTimer>

namespace quorvane {
namespace {

// A transfer that never started: it reports why on the next turn of the main loop, unless
// destroyed first.
class FailedTransfer final : public DownloadTransfer {
public:
    FailedTransfer(const QString& error, Downloader::Callbacks callbacks) {
        QTimer::singleShot(0, &context_, [error, callbacks = std::move(callbacks)] {
            if (callbacks.onFinished)
                callbacks.onFinished({DownloadOutcome::Kind::failed, error});
        });
    }

private:
    QObject context_;
};

} // namespace

LoadedDownloader::LoadedDownloader(std::string library, std::string entry)
    : library_(std::move(library))
    , entry_(std::move(entry)) {}

// The downloader goes before its code; the library itself stays loaded (LoadedLibrary).
LoadedDownloader::~LoadedDownloader() {
    downloader_.reset();
}

std::unique_ptr<DownloadTransfer> LoadedDownloader::start(const QUrl& url, int fd, qint64 maxBytes,
                                                          Callbacks callbacks) {
    if (!downloader_) {
        auto loaded = std::make_unique<LoadedLibrary>(library_.c_str());
        using Entry = Downloader* (*)();
        const auto entry = loaded->function<Entry>(entry_.c_str());
        if (!entry)
            return std::make_unique<FailedTransfer>(QString::fromStdString(loaded->error()),
                                                    std::move(callbacks));
        downloader_.reset(entry());
        loaded_ = std::move(loaded);
    }
    return downloader_->start(url, fd, maxBytes, std::move(callbacks));
}

} // namespace quorvane
