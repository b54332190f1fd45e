#pragma once

#include "engine/LocalTranscription.h"
#include "models/ModelStorage.h"

#include <QStringList>
#include <mutex>

namespace quorvane {

class InProcessWhisper;
class Paths;
class ProcessRunner;

// Transcribes audio files with a model's local runtime (whisper.cpp, Parakeet or voxmlx)
// and runs the local model self-test. Whisper models run in this process when the program
// has whisper.cpp built in (`whisper` given): their audio is converted in memory and no
// WAV file is written; otherwise they run through an outside whisper-cli. Holds a copy of the
// storage's folders and references to the runner and paths: every method blocks its caller and may
// run on any thread, several at once. A cancelled run ends its runtime and keeps no file.
//
// Temporary files live in Paths::temporaryDirectory() (private to the user) and are
// created exclusively with mode 0600: "quorvane_local_<UUID>.wav" for converted audio,
// "quorvane_model_test_<UUID>.speech.wav" (the synthesized phrase) and
// "quorvane_model_test_<UUID>.wav" (the converted test audio) for the self-test.
class LocalTranscriber final : public LocalTranscription {
public:
    // whisper may be null (no whisper.cpp built in); it must outlive the transcriber.
    LocalTranscriber(const ModelStorage& storage, ProcessRunner& runner, const Paths& paths,
                     InProcessWhisper* whisper = nullptr);

    // Converts the recording, runs the model's runtime, then deletes the recording
    // (always) and the converted WAV (after success only). Never throws.
    LocalTranscriptionResult
    transcribeRecording(const QString& recordingPath, const STTModel& model,
                        const ProcessCancellation* cancellation = nullptr) override;
    // Like transcribeRecording, but the source file is only read, never deleted.
    LocalTranscriptionResult transcribeFile(const QString& sourcePath, const STTModel& model,
                                            const ProcessCancellation* cancellation = nullptr);
    // The local self-test: speaks "Quorvane model test", transcribes it and reports what the
    // model heard. Removes its temporary files whatever the outcome. Never throws.
    LocalTranscriptionResult
    runSelfTest(const STTModel& model, const ProcessCancellation* cancellation = nullptr) override;

    // The text whisper's decoder is given to start from (`--prompt`) in transcriptions from
    // now on, e.g. the user's own spellings; empty gives none. The self-test never uses it.
    void setInitialPrompt(const QString& prompt);
    QString initialPrompt() const;

    // The steps, each throwing TranscriptionError with the user-facing message.

    // Converts sourcePath to a new "quorvane_local_<UUID>.wav"; returns its path. A failed
    // conversion leaves no file behind.
    QString convertToLocalWav(const QString& sourcePath);
    // Runs the model's runtime on the WAV by engine; returns the trimmed standard output.
    // A cancelled run throws the cancellation message.
    QString runLocalTranscriber(const STTModel& model, const QString& wavPath,
                                const ProcessCancellation* cancellation = nullptr,
                                const QString& prompt = {});
    // With whisper.cpp built in, audioPath may be any audio file: it is converted in memory.
    QString runWhisper(const STTModel& model, const QString& audioPath,
                       const ProcessCancellation* cancellation = nullptr,
                       const QString& prompt = {});
    QString runParakeet(const STTModel& model, const QString& wavPath,
                        const ProcessCancellation* cancellation = nullptr);
    QString runVoxtral(const STTModel& model, const QString& wavPath,
                       const ProcessCancellation* cancellation = nullptr);
    // Runs a program for its side effect; a failure reports its standard error, or
    // "<program name> failed.".
    void runProcess(const QString& executable, const QStringList& arguments,
                    const ProcessCancellation* cancellation = nullptr);
    // Checks that the model's files and runtime are present before a self-test.
    void validateLocalModelReady(const STTModel& model);
    // Speaks the test phrase with espeak-ng and converts it; returns the test WAV's path.
    // Leaves no file behind when it fails.
    QString createModelSelfTestWav(const ProcessCancellation* cancellation = nullptr);

    static constexpr char testPhrase[] = "Quorvane model test";
    static constexpr char speechProgram[] = "/usr/bin/espeak-ng";
    static constexpr char cancelledMessage[] = "Transcription was cancelled.";

private:
    // Runs a runtime and returns its trimmed standard output, or throws its trimmed
    // standard error (or `fallback`) when it fails.
    QString runAndCollect(const QString& executable, const QStringList& arguments,
                          const QString& fallback, const ProcessCancellation* cancellation);
    // Converts sourcePath into a new private file at wavPath; on failure the file is
    // removed again and the error thrown.
    static void convertInto(const QString& sourcePath, const QString& wavPath);
    // <temporary folder>/<prefix><UUID><suffix>; throws when there is no private folder.
    QString temporaryPath(const QString& prefix, const QString& uuid, const QString& suffix) const;

    const ModelStorage storage_; // a copy: the folders, looked up when made
    ProcessRunner& runner_;
    const Paths& paths_;

    mutable std::mutex promptMutex_;
    QString initialPrompt_;
    InProcessWhisper* whisper_;
};

} // namespace quorvane
