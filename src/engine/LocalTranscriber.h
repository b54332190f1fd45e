#pragma once

#include "engine/LocalTranscription.h"

#include <QStringList>

namespace quorvane {

class ModelStorage;
class Paths;
class ProcessRunner;

// Transcribes audio files with a model's local runtime (whisper.cpp, Parakeet or voxmlx)
// and runs the local model self-test. Holds nothing but its references: every method
// blocks its caller and may run on any thread, several at once.
//
// Temporary files live in Paths::temporaryDirectory() (private to the user) and are
// created exclusively with mode 0600: "quorvane_local_<UUID>.wav" for converted audio,
// "quorvane_model_test_<UUID>.speech.wav" (the synthesized phrase) and
// "quorvane_model_test_<UUID>.wav" (the converted test audio) for the self-test.
class LocalTranscriber final : public LocalTranscription {
public:
    LocalTranscriber(const ModelStorage& storage, ProcessRunner& runner, const Paths& paths);

    // Converts the recording, runs the model's runtime, then deletes the recording
    // (always) and the converted WAV (after success only). Never throws.
    LocalTranscriptionResult transcribeRecording(const QString& recordingPath,
                                                 const STTModel& model) override;
    // Like transcribeRecording, but the source file is only read, never deleted.
    LocalTranscriptionResult transcribeFile(const QString& sourcePath, const STTModel& model);
    // The local self-test: speaks "Quorvane model test", transcribes it and reports what the
    // model heard. Removes its temporary files whatever the outcome. Never throws.
    LocalTranscriptionResult runSelfTest(const STTModel& model) override;

    // The steps, each throwing TranscriptionError with the user-facing message.

    // Converts sourcePath to a new "quorvane_local_<UUID>.wav"; returns its path. A failed
    // conversion leaves no file behind.
    QString convertToLocalWav(const QString& sourcePath);
    // Runs the model's runtime on the WAV by engine; returns the trimmed standard output.
    QString runLocalTranscriber(const STTModel& model, const QString& wavPath);
    QString runWhisper(const STTModel& model, const QString& wavPath);
    QString runParakeet(const STTModel& model, const QString& wavPath);
    QString runVoxtral(const STTModel& model, const QString& wavPath);
    // Runs a program for its side effect; a failure reports its standard error, or
    // "<program name> failed.".
    void runProcess(const QString& executable, const QStringList& arguments);
    // Checks that the model's files and runtime are present before a self-test.
    void validateLocalModelReady(const STTModel& model);
    // Speaks the test phrase with espeak-ng and converts it; returns the test WAV's path.
    // Leaves no file behind when it fails.
    QString createModelSelfTestWav();

    static constexpr char testPhrase[] = "Quorvane model test";
    static constexpr char speechProgram[] = "/usr/bin/espeak-ng";

private:
    // Runs a runtime and returns its trimmed standard output, or throws its trimmed
    // standard error (or `fallback`) when it fails.
    QString runAndCollect(const QString& executable, const QStringList& arguments,
                          const QString& fallback);
    // Converts sourcePath into a new private file at wavPath; on failure the file is
    // removed again and the error thrown.
    static void convertInto(const QString& sourcePath, const QString& wavPath);
    // <temporary folder>/<prefix><UUID><suffix>; throws when there is no private folder.
    QString temporaryPath(const QString& prefix, const QString& uuid, const QString& suffix) const;

    const ModelStorage& storage_;
    ProcessRunner& runner_;
    const Paths& paths_;
};

} // namespace quorvane
