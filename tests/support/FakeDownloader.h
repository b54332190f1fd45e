#pragma once

#include "platform/Downloader.h"

#include <QList>
#include <unistd.h>

namespace quorvane::test {

// Downloader whose transfers the test drives: each start() is recorded, and the test writes
// body bytes, reports progress and ends the transfer by hand. Destroyed transfers are marked
// cancelled and their callbacks dropped.
class FakeDownloader final : public Downloader {
public:
    struct Started {
        QUrl url;
        int fd = -1;
        qint64 maxBytes = -1;
        Callbacks callbacks;
        bool cancelled = false;
    };

    std::unique_ptr<DownloadTransfer> start(const QUrl& url, int fd, qint64 maxBytes,
                                            Callbacks callbacks) override {
        started.append({url, fd, maxBytes, std::move(callbacks), false});
        return std::make_unique<Transfer>(this, started.size() - 1, alive_);
    }

    Started& last() { return started.last(); }
    // Writes body bytes to the last transfer's file and reports progress against total.
    void write(const QByteArray& bytes, qint64 total) {
        Started& s = last();
        written += ::write(s.fd, bytes.constData(), size_t(bytes.size()));
        if (s.callbacks.onProgress)
            s.callbacks.onProgress(written, total);
    }
    void finish(DownloadOutcome outcome = {DownloadOutcome::Kind::finished, {}}) {
        auto done = last().callbacks.onFinished;
        if (done)
            done(outcome);
    }

    QList<Started> started;
    qint64 written = 0;

    FakeDownloader() = default;
    ~FakeDownloader() override { *alive_ = false; }

private:
    struct Transfer final : DownloadTransfer {
        Transfer(FakeDownloader* owner, int index, std::shared_ptr<bool> ownerAlive)
            : owner(owner)
            , index(index)
            , ownerAlive(std::move(ownerAlive)) {}
        ~Transfer() override {
            if (!*ownerAlive) // a transfer may outlive the test's downloader in a queue
                return;
            owner->started[index].cancelled = true;
            owner->started[index].callbacks = {};
        }
        FakeDownloader* owner;
        int index;
        std::shared_ptr<bool> ownerAlive;
    };
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorvane::test
