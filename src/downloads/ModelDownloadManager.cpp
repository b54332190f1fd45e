/*
 * Runs at most one model download at a time, driven from the main queue. The HTTP path takes the
 * model's lock, writes into a partial file that a GrowingFileDigest hashes as progress arrives,
 * then checks size, checksum and moves the file into place. The external path runs the model's
 * downloader program on background work into a partial folder, checks the result and moves the
 * folder. Each start bumps job_, and every callback checks it together with the lifetime watch, so
 * results of a cancelled or earlier job are dropped. finish() and cancel() tear down transfer,
 * work, digest, partial file or folder and lock together.
 */
#include "downloads/ModelDownloadManager.h"

#include "downloads/ExternalDownloadCommand.h"
#include "downloads/GrowingFileDigest.h"
#include "downloads/ModelDownloadLock.h"
#include "downloads/PartialDownloadFile.h"
#include "downloads/PartialDownloadFolder.h"
#include "models/ModelRuntimes.h"
#include "models/ModelStorage.h"
#include "platform/BackgroundWork.h"
#include "platform/Downloader.h"
#include "platform/MainQueue.h"
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <sys/stat.h>

namespace quorvane {
namespace {

// Fixed bar position during an external download, which reports no progress of its own.
constexpr double kExternalProgress = 0.12;
// The longest time stopWork waits for the background process to stop.
constexpr double kWaitForWorkSeconds = 10.0;

const QString kFailedPrefix = QStringLiteral("Download failed: ");
const QString kSizeMismatch = QStringLiteral("Model size mismatch.");
const QString kChecksumMismatch = QStringLiteral("Model checksum mismatch.");
const QString kNoFolder = QStringLiteral("Could not create model folder.");

} // namespace

ModelDownloadManager::ModelDownloadManager(MainQueue& queue, Downloader& downloader,
                                           ProcessRunner& processes, const ModelStorage& storage)
    : queue_(queue)
    , downloader_(downloader)
    , processes_(processes)
    , storage_(storage) {}

// Cleared first so the cancel below notifies no one who is being destroyed.
ModelDownloadManager::~ModelDownloadManager() {
    onChanged = nullptr;
    onFinished = nullptr;
    cancel();
}

bool ModelDownloadManager::start(const STTModel& model) {
    // False only when a download is already running; every other outcome returns true and is
    // reported through the status message.
    if (isBusy())
        return false;
    if (!storage_.ensureModelsDirectory()) {
        statusMessage_ = kNoFolder;
        changed();
        return true;
    }
    // The new number makes any callback still queued from an earlier job fail its job check.
    ++job_;
    statusMessage_ = QStringLiteral("Downloading ") + model.shortName() + QStringLiteral("...");
    downloadingModel_ = model;
    downloadProgress_ = 0;
    bytesWritten_ = 0;
    bytesExpected_ = -1;
    phase_ = Phase::transferring;
    changed();
    // Models without a file name start without taking the cross-process lock.
    if (model.fileName()) {
        // One download of a model at a time, in this copy of the program or another.
        lock_ = std::make_unique<ModelDownloadLock>(storage_.modelsDirectory(), *model.fileName());
        if (lock_->state() == ModelDownloadLock::State::busy) {
            lock_.reset();
            finish(false, QStringLiteral("A download of ") + model.shortName() +
                              QStringLiteral(" is already running."));
            return true;
        }
        if (lock_->state() == ModelDownloadLock::State::failed) {
            const QString why = lock_->error();
            lock_.reset();
            finish(false, kFailedPrefix + why);
            return true;
        }
    }
    if (model.isExternalDownloaderModel())
        startExternal(model);
    else
        startHTTP(model);
    return true;
}

void ModelDownloadManager::startHTTP(const STTModel& model) {
    if (!model.downloadURL() || !model.localModelURL(storage_)) {
        finish(false, kFailedPrefix + QStringLiteral("The model has no download address."));
        return;
    }
    const QString folder = storage_.modelsDirectory();
    // Leftovers of earlier killed runs are swept before a new partial file is made in the same
    // folder.
    PartialDownloadFile::removeLeftovers(folder);
    partial_ = std::make_unique<PartialDownloadFile>(folder);
    if (!partial_->isOpen()) {
        const QString why = partial_->error();
        partial_.reset();
        finish(false, kFailedPrefix + why);
        return;
    }
    const Lifetime::Watch alive = lifetime_.watch();
    const int job = job_;
    // The digest follows the file as it is written, on a thread of its own.
    digest_ = std::make_unique<GrowingFileDigest>(
        partial_->fd(),
        [this, alive, job](const std::optional<QString>& digest, const QString& error) {
            // done runs on the digest's own thread, so the result is posted to the main queue
            // before touching any state.
            queue_.post([this, alive, job, digest, error] {
                if (alive.alive() && job == job_)
                    digestReady(job, digest, error);
            });
        });
    Downloader::Callbacks callbacks;
    callbacks.onProgress = [this, alive, job](qint64 written, qint64 total) {
        if (alive.alive() && job == job_)
            progress(written, total);
    };
    callbacks.onFinished = [this, alive, job](const DownloadOutcome& outcome) {
        if (alive.alive() && job == job_)
            transferEnded(outcome);
    };
    // -1 tells the downloader that no length is expected.
    transfer_ = downloader_.start(*model.downloadURL(), partial_->fd(),
                                  model.expectedBytes().value_or(-1), std::move(callbacks));
}

void ModelDownloadManager::progress(qint64 written, qint64 total) {
    if (phase_ != Phase::transferring)
        return;
    const qint64 before = bytesWritten_;
    bytesWritten_ = written;
    // The digest may read only up to what the transfer reports as written.
    digest_->advance(written);
    bytesExpected_ = total;
    if (total <= 0) {
        // No length announced: the bar stays; the byte count is still news now and then.
        if (written / (1 << 20) != before / (1 << 20))
            changed();
        return;
    }
    // Example: 4,567 of 10,000 bytes gives 0.4567; the notice goes out only when the tenth of a
    // percent (456 here) changes, so a download gives about a thousand notices at most.
    const double share = std::min(double(written) / double(total), 1.0);
    const bool visible = std::floor(share * 1000) != std::floor(downloadProgress_ * 1000);
    downloadProgress_ = share;
    if (visible)
        changed();
}

void ModelDownloadManager::transferEnded(const DownloadOutcome& outcome) {
    // Released rather than destroyed, because this runs inside the transfer's own callback.
    releaseTransfer();
    switch (outcome.kind) {
    case DownloadOutcome::Kind::failed:
        digest_.reset();
        partial_.reset();
        finish(false, kFailedPrefix + outcome.error);
        return;
    case DownloadOutcome::Kind::tooLong:
        failVerification(kFailedPrefix + kSizeMismatch);
        return;
    case DownloadOutcome::Kind::finished:
        verify();
        return;
    }
}

void ModelDownloadManager::verify() {
    const STTModel& model = *downloadingModel_;
    struct stat st {};
    // -1 when fstat fails, which never equals an expected size and so fails verification.
    const qint64 size = ::fstat(partial_->fd(), &st) == 0 ? qint64(st.st_size) : -1;
    bytesWritten_ = std::max<qint64>(size, 0);
    if (model.expectedBytes() && size != *model.expectedBytes()) {
        failVerification(kFailedPrefix + kSizeMismatch);
        return;
    }
    phase_ = Phase::verifying;
    changed();
    // Tells the digest the final size; it hashes what is left, flushes and posts to digestReady.
    digest_->finish(size);
}

void ModelDownloadManager::digestReady(int, const std::optional<QString>& digest,
                                       const QString& error) {
    digest_.reset(); // its thread has ended: it posted this
    const STTModel& model = *downloadingModel_;
    if (!digest) {
        failVerification(kFailedPrefix + error);
        return;
    }
    // Case-insensitive, so an upper-case hex checksum matches; a model with no expected checksum
    // accepts any digest.
    if (model.expectedSHA256() &&
        digest->compare(*model.expectedSHA256(), Qt::CaseInsensitive) != 0) {
        failVerification(kFailedPrefix + kChecksumMismatch);
        return;
    }
    QString moveError;
    // The partial file takes the model's name only after size and checksum have both passed.
    if (!partial_->moveTo(*model.localModelURL(storage_), &moveError)) {
        failVerification(kFailedPrefix + moveError);
        return;
    }
    partial_.reset();
    finish(true, model.shortName() + QStringLiteral(" downloaded and verified."));
}

void ModelDownloadManager::failVerification(const QString& message) {
    digest_.reset();
    partial_.reset();
    // A file already under the model's name stays: it was verified when it came, and a body
    // that failed (a captive portal's page, a broken mirror) says nothing about it.
    finish(false, message);
}

void ModelDownloadManager::startExternal(const STTModel& model) {
    const std::optional<QString> folder = model.localModelURL(storage_);
    // No program path means the runtime is missing, and the user is shown the model's install
    // hint.
    std::optional<QString> program;
    QStringList args;
    if (model.isLocalParakeet()) {
        program = ParakeetRuntime::executableURL(storage_);
    } else {
        program = VoxtralRuntime::uvExecutableURL(storage_);
    }
    if (!program || !folder) {
        finish(false, model.runtimeInstallHint());
        return;
    }
    // The program fills a folder of our own beside the model's; it takes the model's name
    // only once complete, so a failure or cancel never touches what is under that name.
    PartialDownloadFile::removeLeftovers(storage_.modelsDirectory());
    externalFolder_ = std::make_unique<PartialDownloadFolder>(storage_.modelsDirectory());
    if (!externalFolder_->isOpen()) {
        const QString why = externalFolder_->error();
        externalFolder_.reset();
        finish(false, kFailedPrefix + why);
        return;
    }
    if (model.isLocalParakeet())
        args = ExternalDownloadCommand::parakeetArguments(model, externalFolder_->path());
    else
        args = ExternalDownloadCommand::voxtralArguments(externalFolder_->path());
    phase_ = Phase::external;
    downloadProgress_ = kExternalProgress;
    changed();
    const Lifetime::Watch alive = lifetime_.watch();
    const int job = job_;
    work_ = std::make_unique<BackgroundWork>();
    work_->start(
        [this, alive, job, program = *program, args](const ProcessCancellation& cancellation) {
            const ProcessResult result = processes_.run(program, args, &cancellation);
            // A cancelled run posts nothing, since the manager has already moved on.
            if (cancellation.isCancelled())
                return;
            queue_.post([this, alive, job, result] {
                if (alive.alive() && job == job_)
                    externalEnded(job, result);
            });
        });
}

void ModelDownloadManager::externalEnded(int, const ProcessResult& result) {
    work_.reset();
    // A copy, so it stays valid while finish() resets downloadingModel_.
    const STTModel model = *downloadingModel_;
    if (!result.started) {
        finish(false, kFailedPrefix + result.startError);
        return;
    }
    const bool parakeet = model.isLocalParakeet();
    const QString folder = externalFolder_->path();
    // A zero exit is not enough: the folder must also hold what the runtime needs to load the
    // model.
    const bool complete = parakeet ? ParakeetRuntime::folderHoldsModel(folder, model)
                                   : VoxtralRuntime::folderHoldsModel(folder);
    // finish() removes the folder (links as links, nothing outside it) unless it was moved.
    if (!result.succeeded() || !complete) {
        finish(false, parakeet ? QStringLiteral("Parakeet download failed.")
                               : QStringLiteral("Voxtral download failed."));
        return;
    }
    QString moveError;
    // Moves into the model's file name in the models folder, the same name the lock was taken for.
    if (!externalFolder_->moveTo(*model.fileName(), &moveError)) {
        finish(false, kFailedPrefix + moveError);
        return;
    }
    finish(true, model.shortName() + (parakeet ? QStringLiteral(" downloaded and verified.")
                                               : QStringLiteral(" downloaded.")));
}

// Unlike finish(), this leaves the status message as it was and does not call onFinished.
void ModelDownloadManager::cancel() {
    if (!isBusy())
        return;
    ++job_;            // whatever is still on its way is stale now
    transfer_.reset(); // stops writing before the file goes
    stopWork();
    digest_.reset(); // and reading
    partial_.reset();
    externalFolder_.reset(); // only our own folder goes, never following a link
    lock_.reset();
    phase_ = Phase::idle;
    downloadingModel_.reset();
    downloadProgress_ = 0;
    bytesWritten_ = 0;
    bytesExpected_ = -1;
    changed();
}

// Every path that ends a started download comes here, so the lock and partial file are released in
// one place whatever failed.
void ModelDownloadManager::finish(bool succeeded, const QString& message) {
    releaseTransfer();
    stopWork();
    digest_.reset();
    partial_.reset();
    externalFolder_.reset();
    lock_.reset();
    phase_ = Phase::idle;
    statusMessage_ = message;
    downloadingModel_.reset();
    downloadProgress_ = 0;
    changed();
    // Called after every field is reset, so the handler sees an idle manager and may start another
    // download.
    if (onFinished)
        onFinished(succeeded);
}

void ModelDownloadManager::releaseTransfer() {
    if (!transfer_)
        return;
    // It may be the transfer whose callback is running: it goes after that returns.
    std::shared_ptr<DownloadTransfer> late(transfer_.release());
    queue_.post([late] {});
}

void ModelDownloadManager::stopWork() {
    if (!work_)
        return;
    // Waits up to kWaitForWorkSeconds for the background process to stop before dropping the work.
    work_->finish(kWaitForWorkSeconds);
    work_.reset();
}

// All state changes are announced through here, so a null onChanged simply silences them.
void ModelDownloadManager::changed() {
    if (onChanged)
        onChanged();
}

} // namespace quorvane
