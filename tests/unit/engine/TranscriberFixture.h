#pragma once

#include "FakePaths.h"
#include "Scripts.h"
#include "ThrownMessage.h"
#include "engine/LocalTranscriber.h"
#include "models/ModelStorage.h"
#include "models/STTModel.h"
#include "platform/linux/posix/PosixProcessRunner.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace quorvane::test {

// A LocalTranscriber on a fresh private folder, with the real process runner and fake
// runtimes: small shell scripts in the resource folder (looked up first) that record
// their arguments, the mode and a copy of the WAV they were given, then run a body.
class TranscriberFixture : public testing::Test {
protected:
    TranscriberFixture();

    static STTModel model(const char* id);
    // "whisper-cli", "parakeet" or "voxmlx".
    static QString runtimeName(const STTModel& model);

    // Creates the files that make the model count as downloaded.
    void installModelFiles(const STTModel& model);
    // Writes the model's fake runtime; `body` is shell code run after the recording.
    void installRuntime(const STTModel& model, const QString& body);

    // A 1-second 48 kHz stereo float recording in the private folder, as capture makes it.
    QString privateRecording(double seconds = 1.0);
    // Files in the private folder.
    QStringList privateFiles() const;
    // What the last fake runtime run recorded; empty list when none ran.
    QStringList recordedArguments() const;
    QString recordedMode() const;
    QString receivedWav() const { return work + QStringLiteral("/received.wav"); }
    // Forgets what earlier runs recorded.
    void clearRecords();

    FakePaths paths;
    PosixProcessRunner runner;
    ModelStorage storage;
    LocalTranscriber transcriber;
    QString work; // a folder of the test's own, outside the private folder
};

} // namespace quorvane::test
