/*
 * Turns an audio file into text with a model's local runtime, and runs the model self-test.
 * transcribeFile and runSelfTest convert their input into a temporary WAV through convertInto,
 * hand it to runLocalTranscriber, which picks runWhisper, runParakeet or runVoxtral by engine, and
 * then delete that WAV on success and on failure alike. With an in-process whisper, transcribeFile
 * skips the file and converts in memory. Outside runtimes all go through runAndCollect, which
 * turns cancellation, start failures and non-zero exits into TranscriptionError. The initial
 * prompt is the only state that can change, and promptMutex_ guards it.
 */
#include "engine/LocalTranscriber.h"

#include "engine/AudioConverter.h"
#include "engine/InProcessWhisper.h"
#include "engine/LeftoverFiles.h"
#include "engine/TranscriptionError.h"
#include "models/ModelRuntimes.h"
#include "models/ModelStorage.h"
#include "models/STTModel.h"
#include "platform/ExclusiveFile.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Words.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUuid>

namespace quorvane {
namespace {

// Transcripts longer than this are shortened for the self-test's message.
constexpr int kHeardLimit = 72;
// Keeping 69 characters and adding "..." brings a shortened transcript back to exactly
// kHeardLimit, 72: an 80-character transcript becomes 69 characters plus the dots, while one of
// exactly 72 is left whole.
constexpr int kHeardKept = 69;

// Each call gives a fresh random UUID, so concurrent runs on different threads get distinct
// temporary file names.
QString newUUIDString() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Strict UTF-8; output that is not valid UTF-8 counts as empty.
QString decodeTrimmed(const QByteArray& bytes) {
    // With Stateless, each call decodes only these bytes, and hasError reports invalid UTF-8 in
    // them. runAndCollect therefore falls back to its fixed message for undecodable standard
    // error, and undecodable standard output becomes an empty transcript.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text.trimmed();
}

// An empty path is skipped, so callers can pass a path that was never set.
void removeQuietly(const QString& path) {
    if (!path.isEmpty())
        QFile::remove(path);
}

// The first `count` user-perceived characters of text.
QString leadingCharacters(const QString& text, int count) {
    // Counts grapheme clusters rather than UTF-16 units, so an accented letter built from two code
    // points, or an emoji pair, counts as one character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() >= 0)
        ++seen;
    // A negative position is taken to mean the text has fewer than count characters, and the whole
    // text is returned.
    return finder.position() < 0 ? text : text.left(finder.position());
}

int characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Each boundary after position 0 ends one grapheme, so an empty string gives 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

// whisper_ may be null. In that case every whisper model runs through the outside whisper-cli.
LocalTranscriber::LocalTranscriber(const ModelStorage& storage, ProcessRunner& runner,
                                   const Paths& paths, InProcessWhisper* whisper)
    : storage_(storage)
    , runner_(runner)
    , paths_(paths)
    , whisper_(whisper) {}

namespace {

void throwIfCancelled(const ProcessCancellation* cancellation) {
    // A null cancellation never cancels. The message is the same one runAndCollect throws, so
    // callers see one text however a run was stopped.
    if (cancellation && cancellation->isCancelled())
        throw TranscriptionError(QString::fromLatin1(LocalTranscriber::cancelledMessage));
}

} // namespace

void LocalTranscriber::setInitialPrompt(const QString& prompt) {
    // The lock is needed because runs on other threads read the prompt through initialPrompt()
    // while it is being set.
    std::lock_guard guard(promptMutex_);
    initialPrompt_ = prompt;
}

QString LocalTranscriber::initialPrompt() const {
    std::lock_guard guard(promptMutex_);
    // Returns a copy taken under the lock, so a run keeps the prompt it read even if
    // setInitialPrompt changes it mid-run.
    return initialPrompt_;
}

LocalTranscriptionResult
LocalTranscriber::transcribeRecording(const QString& recordingPath, const STTModel& model,
                                      const ProcessCancellation* cancellation) {
    // transcribeFile turns TranscriptionError and std::exception into errorMessage, so the
    // recording is deleted after success and after those failures.
    LocalTranscriptionResult result = transcribeFile(recordingPath, model, cancellation);
    removeQuietly(recordingPath);
    return result;
}

LocalTranscriptionResult LocalTranscriber::transcribeFile(const QString& sourcePath,
                                                          const STTModel& model,
                                                          const ProcessCancellation* cancellation) {
    try {
        // The cancellation check comes before any file is created, so an already cancelled request
        // leaves nothing to clean up.
        throwIfCancelled(cancellation);
        // The built-in whisper reads the audio from memory: no converted file.
        if (whisper_ && model.engine() == STTEngine::whisperCpp)
            return {runWhisper(model, sourcePath, cancellation), std::nullopt};
        // The converted WAV is this call's own file. The source is only read.
        const QString wav = convertToLocalWav(sourcePath);
        QString text;
        try {
            throwIfCancelled(cancellation);
            // The prompt is read once, here, for the whole run.
            text = runLocalTranscriber(model, wav, cancellation, initialPrompt());
        } catch (...) {
            // Nothing retries a failed run, so its converted speech must not stay behind.
            removeQuietly(wav);
            throw;
        }
        removeQuietly(wav);
        return {text, std::nullopt};
    } catch (const TranscriptionError& error) {
        // Both handlers return failures as errorMessage with no text, so callers never have to
        // handle these exceptions.
        return {std::nullopt, error.localizedDescription()};
    } catch (const std::exception& error) {
        return {std::nullopt, QString::fromLocal8Bit(error.what())};
    }
}

LocalTranscriptionResult LocalTranscriber::runSelfTest(const STTModel& model,
                                                       const ProcessCancellation* cancellation) {
    try {
        // Validation runs before anything is synthesized, so a model that is missing or lacks its
        // runtime reports why without invoking espeak-ng.
        validateLocalModelReady(model);
        throwIfCancelled(cancellation);
        const QString wav = createModelSelfTestWav(cancellation);
        QString heard;
        try {
            // No prompt is passed, so the test hears the phrase without the user's spellings.
            heard = runLocalTranscriber(model, wav, cancellation).trimmed();
        } catch (...) {
            removeQuietly(wav);
            throw;
        }
        removeQuietly(wav);
        // A runtime that exits successfully but prints nothing, or prints invalid UTF-8, ends up
        // here.
        if (heard.isEmpty()) {
            return {
                std::nullopt,
                model.shortName() +
                    QStringLiteral(" ran, but returned an empty transcript for the test audio.")};
        }
        if (characterCount(heard) > kHeardLimit)
            heard = leadingCharacters(heard, kHeardKept) + QStringLiteral("...");
        return {model.shortName() + QStringLiteral(" passed. Heard: \"") + heard + QLatin1Char('"'),
                std::nullopt};
    } catch (const TranscriptionError& error) {
        return {std::nullopt, error.localizedDescription()};
    } catch (const std::exception& error) {
        return {std::nullopt, QString::fromLocal8Bit(error.what())};
    }
}

QString LocalTranscriber::temporaryPath(const QString& prefix, const QString& uuid,
                                        const QString& suffix) const {
    // An empty folder would produce a path at the filesystem root, so this case throws instead.
    const QString folder = paths_.temporaryDirectory();
    if (folder.isEmpty())
        throw TranscriptionError(
            QStringLiteral("No private folder for temporary audio files is available."));
    return folder + QLatin1Char('/') + prefix + uuid + suffix;
}

void LocalTranscriber::convertInto(const QString& sourcePath, const QString& wavPath) {
    // The WAV is created exclusively. If wavPath already exists, isOpen is false and the error is
    // thrown before anything is written.
    ExclusiveFile file(wavPath);
    if (!file.isOpen())
        throw TranscriptionError(file.error());
    try {
        AudioConverter::convert(sourcePath, file.fd());
    } catch (...) {
        // The descriptor is closed before the partly written file is removed.
        file.close();
        removeQuietly(wavPath);
        throw;
    }
}

QString LocalTranscriber::convertToLocalWav(const QString& sourcePath) {
    const QString wav =
        temporaryPath(QLatin1String(kLocalAudioPrefix), newUUIDString(), QStringLiteral(".wav"));
    convertInto(sourcePath, wav);
    return wav;
}

QString LocalTranscriber::runLocalTranscriber(const STTModel& model, const QString& wavPath,
                                              const ProcessCancellation* cancellation,
                                              const QString& prompt) {
    switch (model.engine()) {
    case STTEngine::whisperCpp:
        return runWhisper(model, wavPath, cancellation, prompt);
    case STTEngine::parakeetCLI:
        return runParakeet(model, wavPath, cancellation);
    case STTEngine::voxtralMLX:
        return runVoxtral(model, wavPath, cancellation);
    case STTEngine::appleSpeech:
        // appleSpeech, and any engine value not listed above, falls through to the throw below.
        break;
    }
    throw TranscriptionError(QString(words::builtInSpeech) +
                             QStringLiteral(" does not use file-mode transcription."));
}

QString LocalTranscriber::runWhisper(const STTModel& model, const QString& wavPath,
                                     const ProcessCancellation* cancellation,
                                     const QString& prompt) {
    if (whisper_) {
        // The in-process path needs the model file but no whisper-cli executable.
        const auto modelPath = model.localModelURL(storage_);
        if (!modelPath || !QFileInfo::exists(*modelPath))
            throw TranscriptionError(model.downloadFirstMessage());
        const std::vector<float> samples = AudioConverter::convertToSamples(wavPath);
        // Checked again after the in-memory conversion, so a cancellation during conversion does
        // not start the model.
        throwIfCancelled(cancellation);
        return whisper_->transcribe(*modelPath, model.languageCode(), samples, cancellation,
                                    prompt);
    }
    // The outside path checks the executable before the model, so a missing install is reported
    // first.
    const auto executable = WhisperRuntime::executableURL(storage_);
    if (!executable)
        throw TranscriptionError(WhisperRuntime::installHint());
    const auto modelPath = model.localModelURL(storage_);
    if (!modelPath || !QFileInfo::exists(*modelPath))
        throw TranscriptionError(model.downloadFirstMessage());
    QStringList arguments{QStringLiteral("-m"),  *modelPath,
                          QStringLiteral("-f"),  wavPath,
                          QStringLiteral("-nt"), QStringLiteral("-np")};
    // -l is added only when the model names a language, and --prompt only for a non-empty prompt.
    if (const auto& language = model.languageCode())
        arguments << QStringLiteral("-l") << *language;
    if (!prompt.isEmpty())
        arguments << QStringLiteral("--prompt") << prompt;
    return runAndCollect(*executable, arguments, QStringLiteral("Whisper transcription failed."),
                         cancellation);
}

QString LocalTranscriber::runParakeet(const STTModel& model, const QString& wavPath,
                                      const ProcessCancellation* cancellation) {
    const auto executable = ParakeetRuntime::executableURL(storage_);
    if (!executable)
        throw TranscriptionError(ParakeetRuntime::installHint());
    const auto modelPath = model.localModelURL(storage_);
    // Parakeet is given a model directory (--model-dir), so presence is judged by
    // ParakeetRuntime::modelExists rather than by a single-file check.
    if (!modelPath || !ParakeetRuntime::modelExists(storage_, model))
        throw TranscriptionError(model.downloadFirstMessage());
    return runAndCollect(*executable,
                         {QStringLiteral("transcribe"), wavPath, QStringLiteral("--model-dir"),
                          *modelPath, QStringLiteral("--format"), QStringLiteral("text")},
                         QStringLiteral("Parakeet transcription failed."), cancellation);
}

QString LocalTranscriber::runVoxtral(const STTModel& model, const QString& wavPath,
                                     const ProcessCancellation* cancellation) {
    const auto executable = VoxtralRuntime::executableURL(storage_);
    if (!executable)
        throw TranscriptionError(VoxtralRuntime::installHint());
    const auto modelPath = model.localModelURL(storage_);
    if (!modelPath || !VoxtralRuntime::modelExists(storage_, model))
        throw TranscriptionError(model.downloadFirstMessage());
    return runAndCollect(
        *executable, {QStringLiteral("--audio"), wavPath, QStringLiteral("--model"), *modelPath},
        QStringLiteral("Voxtral transcription failed."), cancellation);
}

QString LocalTranscriber::runAndCollect(const QString& executable, const QStringList& arguments,
                                        const QString& fallback,
                                        const ProcessCancellation* cancellation) {
    const ProcessResult result = runner_.run(executable, arguments, cancellation);
    // Cancellation is checked before the start result, so a cancelled run reports the cancellation
    // message even if its start also failed.
    if (result.cancelled)
        throw TranscriptionError(QString::fromLatin1(cancelledMessage));
    if (!result.started)
        throw TranscriptionError(result.startError);
    if (!result.succeeded()) {
        // A non-zero exit or a death by signal: the program's own complaint, if it made one.
        const QString complaint = decodeTrimmed(result.standardError);
        // A runtime that fails silently gets the caller's fallback, such as "Parakeet
        // transcription failed.".
        throw TranscriptionError(complaint.isEmpty() ? fallback : complaint);
    }
    return decodeTrimmed(result.standardOutput);
}

void LocalTranscriber::runProcess(const QString& executable, const QStringList& arguments,
                                  const ProcessCancellation* cancellation) {
    // The fallback comes from the program's file name: "/usr/bin/espeak-ng" gives "espeak-ng
    // failed.". Standard output is discarded.
    runAndCollect(executable, arguments,
                  QFileInfo(executable).fileName() + QStringLiteral(" failed."), cancellation);
}

void LocalTranscriber::validateLocalModelReady(const STTModel& model) {
    // Checks go from download, to runtime, to engine-specific files, so the first missing piece is
    // the one reported.
    if (!model.isDownloaded(storage_))
        throw TranscriptionError(QStringLiteral("Download ") + model.shortName() +
                                 QStringLiteral(" before testing it."));
    if (!model.isRuntimeAvailable(storage_))
        throw TranscriptionError(model.runtimeInstallHint());
    switch (model.engine()) {
    case STTEngine::appleSpeech:
        // The built-in recognizer has no model files to check.
        return;
    case STTEngine::whisperCpp: {
        const auto path = model.localModelURL(storage_);
        if (!path || !QFileInfo::exists(*path))
            throw TranscriptionError(QStringLiteral("Missing model file for ") + model.shortName() +
                                     QLatin1Char('.'));
        return;
    }
    case STTEngine::parakeetCLI:
        if (!ParakeetRuntime::modelExists(storage_, model))
            throw TranscriptionError(QStringLiteral("Missing Parakeet model files for ") +
                                     model.shortName() + QLatin1Char('.'));
        return;
    case STTEngine::voxtralMLX:
        if (!VoxtralRuntime::modelExists(storage_, model))
            throw TranscriptionError(QStringLiteral("Missing Voxtral model files for ") +
                                     model.shortName() + QLatin1Char('.'));
        return;
    }
}

QString LocalTranscriber::createModelSelfTestWav(const ProcessCancellation* cancellation) {
    const QString uuid = newUUIDString();
    const QString prefix = QLatin1String(kModelTestPrefix);
    // Both files share one UUID, so the synthesized audio and its converted WAV form a matching
    // pair.
    const QString speech = temporaryPath(prefix, uuid, QStringLiteral(".speech.wav"));
    const QString wav = temporaryPath(prefix, uuid, QStringLiteral(".wav"));
    {
        // espeak-ng truncates and fills the file we made, which keeps it private.
        ExclusiveFile speechFile(speech);
        // The exclusive file is closed at the end of this block, before espeak-ng opens the path
        // itself.
        if (!speechFile.isOpen())
            throw TranscriptionError(speechFile.error());
    }
    try {
        runProcess(QString::fromLatin1(speechProgram),
                   {QStringLiteral("-w"), speech, QString::fromLatin1(testPhrase)}, cancellation);
        // If conversion fails, convertInto has already removed the WAV, and the handler below
        // removes the speech file.
        convertInto(speech, wav);
    } catch (...) {
        removeQuietly(speech);
        throw;
    }
    removeQuietly(speech);
    // The caller owns the returned WAV and must delete it, as runSelfTest does.
    return wav;
}

} // namespace quorvane
