#include "whisper/WhisperLibrary.h"

#include "engine/LocalTranscriber.h"
#include "engine/TranscriptionError.h"
#include "engine/WhisperModelFile.h"
#include "platform/UniqueFd.h"
#include "platform/VectorState.h"
#include "whisper/InProcessWhisperFactory.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <whisper.h>

namespace quorvane {
namespace {

// What tells one version of a model file from another.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;

    static FileIdentity of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size,
                (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    bool operator==(const FileIdentity&) const = default;
};

// whisper.cpp's and ggml's own log lines stay out of the program's output: it reports
// failures itself.
void silenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once,
                   [] { whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr); });
}

[[noreturn]] void throwCancelled() {
    throw TranscriptionError(QString::fromLatin1(LocalTranscriber::cancelledMessage));
}

bool isCancelled(const ProcessCancellation* cancellation) {
    return cancellation && cancellation->isCancelled();
}

// whisper.cpp's loader reads the model through these calls, from the descriptor the
// layout was checked on. A cancelled load reads nothing more, and the loader stops.
struct ModelSource {
    int fd;
    off_t length;
    const ProcessCancellation* cancellation;
    off_t offset = 0;
    bool failed = false; // a short read inside the file, or cancelled

    static size_t read(void* context, void* output, size_t bytes) {
        auto* self = static_cast<ModelSource*>(context);
        auto* out = static_cast<char*>(output);
        size_t done = 0;
        if (!self->failed && isCancelled(self->cancellation))
            self->failed = true;
        while (!self->failed && done < bytes) {
            const ssize_t n = ::pread(self->fd, out + done, bytes - done, self->offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Reading at the very end is how the loader finds the last tensor.
                if (self->offset != self->length || done != 0)
                    self->failed = true;
                break;
            }
            done += size_t(n);
            self->offset += n;
        }
        std::memset(out + done, 0, bytes - done);
        return done;
    }
    static bool eof(void* context) {
        const auto* self = static_cast<const ModelSource*>(context);
        return self->failed || self->offset >= self->length;
    }
    static void close(void*) {}
};

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

QString unusableMessage(const QString& path, const QString& why) {
    return QStringLiteral("Whisper cannot use the model file ") + fileNameOf(path) +
           QStringLiteral(": ") + why + QStringLiteral(". Download the model again.");
}

} // namespace

struct WhisperLibrary::Model {
    QString path;
    FileIdentity identity;
    whisper_context* context = nullptr;

    ~Model() {
        if (context)
            whisper_free(context);
    }
};

WhisperLibrary::WhisperLibrary(MainQueue* mainQueue, double idleReleaseSeconds)
    : mainQueue_(mainQueue)
    , idleReleaseSeconds_(idleReleaseSeconds) {
    silenceLibraryLog();
}

WhisperLibrary::~WhisperLibrary() {
    idleTimer_.cancel();
}

int WhisperLibrary::threadCount() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

std::shared_ptr<WhisperLibrary::Model>
WhisperLibrary::acquire(const QString& modelPath, const ProcessCancellation* cancellation) {
    const UniqueFd fd{::open(QFile::encodeName(modelPath).constData(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        throw TranscriptionError(QStringLiteral("Cannot read the model file ") +
                                 fileNameOf(modelPath) + QStringLiteral(": ") +
                                 QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char('.'));
    const FileIdentity identity = FileIdentity::of(st);
    {
        std::lock_guard guard(mutex_);
        ++running_;
        if (model_ && model_->path == modelPath && model_->identity == identity)
            return model_;
        // Another file, or this one changed: the old model goes at once.
        model_.reset();
    }
    try {
        QString why;
        if (!S_ISREG(st.st_mode) || !WhisperModelFile::read(fd.get(), st.st_size, &why))
            throw TranscriptionError(unusableMessage(
                modelPath, why.isEmpty() ? QStringLiteral("it is not a file") : why));
        if (isCancelled(cancellation))
            throwCancelled();

        ModelSource source{fd.get(), st.st_size, cancellation};
        whisper_model_loader loader{&source, &ModelSource::read, &ModelSource::eof,
                                    &ModelSource::close};
        whisper_context_params params = whisper_context_default_params();
        params.use_gpu = false;
        params.flash_attn = true;
        auto model = std::make_shared<Model>();
        model->path = modelPath;
        model->identity = identity;
        // whisper.cpp is C++ under its C interface: what it throws is a refusal too.
        try {
            model->context = whisper_init_with_params_no_state(&loader, params);
        } catch (const std::exception&) {
            model->context = nullptr;
        }
        if (isCancelled(cancellation))
            throwCancelled();
        if (!model->context || source.failed)
            throw TranscriptionError(unusableMessage(
                modelPath, source.failed ? QStringLiteral("it changed while it was read")
                                         : QStringLiteral("whisper.cpp refused it")));
        std::lock_guard guard(mutex_);
        ++loads_;
        model_ = model;
        return model;
    } catch (...) {
        runEnded();
        throw;
    }
}

QString WhisperLibrary::transcribe(const QString& modelPath, const std::optional<QString>& language,
                                   const std::vector<float>& samples,
                                   const ProcessCancellation* cancellation, const QString& prompt) {
    if (isCancelled(cancellation))
        throwCancelled();
    const std::shared_ptr<Model> model = acquire(modelPath, cancellation);
    struct RunEnd {
        WhisperLibrary* self;
        ~RunEnd() { self->runEnded(); }
    } runEnd{this};

    // A state of its own for each run: runs may overlap, and a fresh state decodes the same
    // audio to the same text every time (its sampler starts from the same seed).
    whisper_state* state = nullptr;
    try {
        state = whisper_init_state(model->context);
    } catch (const std::exception&) {
        state = nullptr; // an allocation whisper.cpp could not make: it fails as below
    }
    if (!state)
        throw TranscriptionError(QStringLiteral("Whisper transcription failed."));
    const std::unique_ptr<whisper_state, void (*)(whisper_state*)> stateOwner(state,
                                                                              &whisper_free_state);

    // whisper-cli's decoding: beam search of 5, 5 candidates per fallback temperature.
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.strategy = WHISPER_SAMPLING_BEAM_SEARCH;
    p.n_threads = threadCount();
    p.print_realtime = false;
    p.print_progress = false;
    p.print_timestamps = false;
    p.print_special = false;
    p.no_timestamps = true;
    p.greedy.best_of = 5;
    p.beam_search.beam_size = 5;
    p.temperature = 0.0f;
    p.temperature_inc = 0.2f;
    p.entropy_thold = 2.4f;
    p.logprob_thold = -1.0f;
    p.no_speech_thold = 0.6f;
    p.thold_pt = 0.01f;
    // The user's own words, so names and terms come out spelled their way more often.
    const std::string initialPrompt = prompt.toStdString();
    p.initial_prompt = initialPrompt.c_str();
    // Without a language, whisper finds it (multilingual models).
    const std::string code = language ? language->toStdString() : std::string("auto");
    p.language = code.c_str();
    p.detect_language = false;
    p.abort_callback = [](void* data) {
        return isCancelled(static_cast<const ProcessCancellation*>(data));
    };
    p.abort_callback_user_data = const_cast<ProcessCancellation*>(cancellation);
    p.encoder_begin_callback = [](whisper_context*, whisper_state*, void* data) {
        return !isCancelled(static_cast<const ProcessCancellation*>(data));
    };
    p.encoder_begin_callback_user_data = const_cast<ProcessCancellation*>(cancellation);

    if (samples.empty())
        return {};
    int rc = -1;
    // whisper's own loops are SSE code; its compute threads start from this one.
    clearUpperVectorState();
    try {
        rc = whisper_full_with_state(model->context, state, p, samples.data(),
                                     int(std::min<size_t>(samples.size(), 0x7fffffff)));
    } catch (const std::exception&) {
        rc = -1;
    }
    if (isCancelled(cancellation))
        throwCancelled();
    if (rc != 0)
        throw TranscriptionError(QStringLiteral("Whisper transcription failed."));
    std::string text;
    const int segments = whisper_full_n_segments_from_state(state);
    for (int i = 0; i < segments; ++i)
        text += whisper_full_get_segment_text_from_state(state, i);
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
}

void WhisperLibrary::runEnded() {
    bool idle = false;
    {
        std::lock_guard guard(mutex_);
        idle = --running_ == 0;
    }
    if (idle && mainQueue_) {
        mainQueue_->post([weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->restartIdleTimer();
        });
    }
}

void WhisperLibrary::restartIdleTimer() {
    idleTimer_.cancel();
    idleTimer_ = mainQueue_->after(idleReleaseSeconds_, [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->releaseIfIdle();
    });
}

void WhisperLibrary::releaseIfIdle() {
    std::lock_guard guard(mutex_);
    if (running_ == 0)
        model_.reset();
}

void WhisperLibrary::releaseModel() {
    std::shared_ptr<Model> released;
    {
        std::lock_guard guard(mutex_);
        released = std::move(model_);
    }
    // Freed outside the lock (unless a run still holds it).
}

QString WhisperLibrary::loadedModelPath() const {
    std::lock_guard guard(mutex_);
    return model_ ? model_->path : QString();
}

int WhisperLibrary::loadCount() const {
    std::lock_guard guard(mutex_);
    return loads_;
}

std::shared_ptr<InProcessWhisper> makeInProcessWhisper(MainQueue* mainQueue,
                                                       double idleReleaseSeconds) {
    return std::make_shared<WhisperLibrary>(mainQueue, idleReleaseSeconds);
}

} // namespace quorvane
