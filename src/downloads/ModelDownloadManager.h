#pragma once

#include "models/STTModel.h"
#include "platform/Lifetime.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class BackgroundWork;
class DownloadTransfer;
class GrowingFileDigest;
class ModelDownloadLock;
class Downloader;
class MainQueue;
class ModelStorage;
class PartialDownloadFile;
class PartialDownloadFolder;
class ProcessRunner;
struct DownloadOutcome;
struct ProcessResult;

// Fetches one model at a time: a whisper.cpp file over HTTP, verified by length and SHA-256
// before it appears under its name, or a Parakeet or Voxtral folder through their own
// downloader programs, filled beside the model's folder and moved into place once complete.
// A failed or cancelled download never touches what is under the model's name, and a lock
// in the models folder keeps other copies of the program from downloading the same model. Main
// thread; the digest (which reads the file back while it arrives) and the outside programs run on
// threads of their own and report back through the main queue.
class ModelDownloadManager {
public:
    enum class Phase { idle, transferring, verifying, external };

    // Everything given must outlive the manager.
    ModelDownloadManager(MainQueue& queue, Downloader& downloader, ProcessRunner& processes,
                         const ModelStorage& storage);
    // Cancels a running download (see cancel()).
    ~ModelDownloadManager();
    ModelDownloadManager(const ModelDownloadManager&) = delete;
    ModelDownloadManager& operator=(const ModelDownloadManager&) = delete;

    // Starts downloading model. False, changing nothing, while another download runs; true
    // otherwise, even when the start failed at once (statusMessage says why, e.g. that
    // another copy of the program is downloading the same model).
    bool start(const STTModel& model);
    // Ends the running download without a message: the transfer is stopped, the outside
    // program's process group ended, and nothing is left under the model's name or in a
    // temporary file. Waits for the digest or the program to stop. Idle: does nothing.
    void cancel();

    Phase phase() const { return phase_; }
    bool isBusy() const { return phase_ != Phase::idle; }
    const std::optional<STTModel>& downloadingModel() const { return downloadingModel_; }
    // 0 when idle; the share of the body written (0.12 for an outside program).
    double downloadProgress() const { return downloadProgress_; }
    qint64 bytesWritten() const { return bytesWritten_; }
    // The announced length of the body, -1 when unknown.
    qint64 bytesExpected() const { return bytesExpected_; }
    // The last message for the user; kept until replaced or cleared.
    const std::optional<QString>& statusMessage() const { return statusMessage_; }
    void clearStatusMessage() { statusMessage_.reset(); }

    // After every change of the state above (progress reports are thinned to 1/1000 steps).
    std::function<void()> onChanged;
    // A download ended by itself (not by cancel()); true when the model is in place.
    std::function<void(bool succeeded)> onFinished;

private:
    void startHTTP(const STTModel& model);
    void startExternal(const STTModel& model);
    void progress(qint64 written, qint64 total);
    void transferEnded(const DownloadOutcome& outcome);
    void verify();
    void digestReady(int job, const std::optional<QString>& digest, const QString& error);
    void externalEnded(int job, const ProcessResult& result);
    // Ends the job: the message, the state back to idle, the listeners told.
    void finish(bool succeeded, const QString& message);
    void failVerification(const QString& message);
    void releaseTransfer();
    void stopWork();
    void changed();

    MainQueue& queue_;
    Downloader& downloader_;
    ProcessRunner& processes_;
    const ModelStorage& storage_;

    Phase phase_ = Phase::idle;
    std::optional<STTModel> downloadingModel_;
    double downloadProgress_ = 0;
    qint64 bytesWritten_ = 0;
    qint64 bytesExpected_ = -1;
    std::optional<QString> statusMessage_;
    int job_ = 0; // numbers the downloads; stale reports are dropped

    std::unique_ptr<DownloadTransfer> transfer_;
    std::unique_ptr<PartialDownloadFile> partial_;
    std::unique_ptr<GrowingFileDigest> digest_; // destroyed before partial_: it reads its file
    std::unique_ptr<PartialDownloadFolder> externalFolder_; // what the outside program fills
    std::unique_ptr<BackgroundWork> work_;    // destroyed before externalFolder_: it writes there
    std::unique_ptr<ModelDownloadLock> lock_; // held from start to finish
    Lifetime lifetime_;
};

} // namespace quorvane
