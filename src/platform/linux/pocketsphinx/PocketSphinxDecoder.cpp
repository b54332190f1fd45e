#include "platform/linux/pocketsphinx/PocketSphinxDecoder.h"

#include "platform/linux/pocketsphinx/PocketSphinxLibrary.h"

#include <QFileInfo>
#include <malloc.h>

namespace quorvane {

PocketSphinxDecoder::PocketSphinxDecoder(QString modelDirectory, std::shared_ptr<const Clock> clock,
                                         double idleUnloadSeconds)
    : modelDirectory_(std::move(modelDirectory))
    , clock_(std::move(clock))
    , idleUnloadSeconds_(idleUnloadSeconds) {}

PocketSphinxDecoder::~PocketSphinxDecoder() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (preloader_.joinable())
        preloader_.join();
    if (unloader_.joinable())
        unloader_.join();
}

bool PocketSphinxDecoder::isLoaded() {
    std::lock_guard guard(mutex_);
    return preloadStarted_;
}

void PocketSphinxDecoder::preload() {
    std::lock_guard guard(mutex_);
    if (preloadStarted_ || stopping_ || !isInstalled())
        return;
    preloadStarted_ = true;
    if (preloader_.joinable())
        preloader_.join(); // an earlier load, long finished
    preloader_ = std::thread([this] {
        Lease lease(*this, [] { return false; });
        lease.decoder(nullptr); // a failure is reported to the task that needs the model
    });
}

void PocketSphinxDecoder::DecoderFree::operator()(ps_decoder_t* d) const {
    library->free(d);
}

bool PocketSphinxDecoder::isInstalled() const {
    return isInstalledIn(modelDirectory_);
}

bool PocketSphinxDecoder::isInstalledIn(const QString& modelDirectory) {
    return !modelDirectory.isEmpty() &&
           QFileInfo(modelDirectory + QStringLiteral("/en-us/mdef")).isFile() &&
           QFileInfo(modelDirectory + QStringLiteral("/en-us.lm.bin")).isFile() &&
           QFileInfo(modelDirectory + QStringLiteral("/cmudict-en-us.dict")).isFile();
}

void PocketSphinxDecoder::wake() {
    std::lock_guard guard(mutex_);
    changed_.notify_all();
}

PocketSphinxDecoder::Lease::Lease(PocketSphinxDecoder& decoder,
                                  const std::function<bool()>& stopRequested)
    : owner_(decoder) {
    std::unique_lock lock(owner_.mutex_);
    owner_.changed_.wait(lock, [&] { return !owner_.lent_ || stopRequested(); });
    if (!owner_.lent_ && !stopRequested()) {
        owner_.lent_ = true;
        held_ = true;
    }
}

PocketSphinxDecoder::Lease::~Lease() {
    if (!held_)
        return;
    std::lock_guard guard(owner_.mutex_);
    owner_.lent_ = false;
    owner_.lastRelease_ = owner_.clock_->now();
    owner_.changed_.notify_all();
}

// Frees the model once it has been left unused for the idle time; ends with it. It looks at
// the clock again when that time should have passed and whenever it is woken.
void PocketSphinxDecoder::unloadWhenIdle() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_)
            return;
        const double now = clock_->now();
        if (now < lastRelease_)
            lastRelease_ = now; // the clock was set back: the idle time counts from now
        const double left = lastRelease_ + idleUnloadSeconds_ - now;
        if (!lent_ && left <= 0) {
            decoder_.reset(); // nobody holds a lease, so nobody is using it
            library_.reset(); // and its code is unmapped with the numerical libraries
            preloadStarted_ = false;
            ::malloc_trim(0); // hand the model's many small blocks back to the system
            return;
        }
        if (lent_)
            changed_.wait(lock);
        else
            changed_.wait_for(lock, std::chrono::duration<double>(left));
    }
}

ps_decoder_t* PocketSphinxDecoder::Lease::decoder(QString* error) {
    return held_ ? owner_.load(error) : nullptr;
}

ps_decoder_t* PocketSphinxDecoder::load(QString* error) {
    if (decoder_)
        return decoder_.get();
    const QString failure =
        QStringLiteral("The speech model in %1 could not be loaded.").arg(modelDirectory_);
    if (!isInstalled()) {
        if (error)
            *error = failure;
        return nullptr;
    }
    // Without a decoder nothing holds the library: it goes with the model and any failure.
    QString why;
    library_ = PocketSphinxLibrary::load(&why);
    if (!library_) {
        if (error)
            *error = failure + QLatin1Char(' ') + why;
        return nullptr;
    }
    const PocketSphinxLibrary* ps = library_.get();
    const QByteArray hmm = (modelDirectory_ + QStringLiteral("/en-us")).toUtf8();
    const QByteArray lm = (modelDirectory_ + QStringLiteral("/en-us.lm.bin")).toUtf8();
    const QByteArray dict = (modelDirectory_ + QStringLiteral("/cmudict-en-us.dict")).toUtf8();
    const QByteArray closing = QByteArray::number(kClosingSilenceFrames);
    // PocketSphinx's own defaults, except: no second (flat-lexicon) pass, which would run
    // over the whole utterance after its end and hold the final text back by about 70 ms
    // per second of speech; and utterances close only at a long pause.
    cmd_ln_t* config =
        ps->configInit(nullptr, ps->args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                       "-dict", dict.constData(), "-fwdflat", "no", "-vad_postspeech",
                       closing.constData(), "-logfn", "/dev/null", nullptr);
    if (!config) {
        library_.reset();
        if (error)
            *error = failure;
        return nullptr;
    }
    decoder_ = std::unique_ptr<ps_decoder_t, DecoderFree>(ps->init(config), DecoderFree{ps});
    ps->configFree(config); // the decoder keeps its own reference
    if (!decoder_) {
        library_.reset();
        if (error)
            *error = failure;
        return nullptr;
    }
    // Called by the lease holder: the mutex is free here.
    std::lock_guard guard(mutex_);
    preloadStarted_ = true;
    lastRelease_ = clock_->now();
    if (unloader_.joinable())
        unloader_.join(); // the previous one ended when it unloaded
    if (!stopping_)
        unloader_ = std::thread([this] { unloadWhenIdle(); });
    return decoder_.get();
}

} // namespace quorvane
