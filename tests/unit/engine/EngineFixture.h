#pragma once

#include "FakeAudioEngine.h"
#include "FakeAuthorization.h"
#include "FakeMainQueue.h"
#include "FakePaths.h"
#include "FakeSpeechRecognizer.h"
#include "MemoryUserDefaults.h"
#include "QueueClock.h"
#include "ScriptedLocalTranscription.h"
#include "Scripts.h"
#include "WaitUntil.h"
#include "engine/TranscriptionEngine.h"
#include "models/ModelPreferences.h"
#include "models/ModelStorage.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

namespace quorvane::test {

// An engine on virtual time with every dependency faked. Callbacks are recorded in
// `events` as "partial: …", "final: …" and "error: …".
struct EngineWorld {
    EngineWorld() {
        enUS = recognizers.add(QStringLiteral("en-US"));
        storage.ensureModelsDirectory();
    }
    ~EngineWorld() {
        local->release();
        engine.reset();
        finishBackgroundWork();
    }

    void makeEngine() {
        engine = TranscriptionEngine::create(
            {queue, clock, defaults, paths, audio, auth, recognizers, storage, local});
        engine->onPartialResult = [this](const QString& t) { events << "partial: " + t; };
        engine->onFinalResult = [this](const QString& t) { events << "final: " + t; };
        engine->onError = [this](const QString& t) { events << "error: " + t; };
    }

    static STTModel model(const char* id) { return *ModelPreferences::modelFor(id); }
    static STTModel liveModel() { return model("apple-en-US-ondevice"); }
    static STTModel whisperModel() { return model("whisper-base-en-q5"); }

    // Puts the whisper model file and a runtime program where the storage looks.
    void installWhisper(bool file = true, bool runtime = true) {
        if (file) {
            QFile f(storage.pathInModels(*whisperModel().fileName()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("ggml");
        }
        if (runtime) {
            writeScript(paths.resources + "/whisper-cli", "#!/bin/sh\nexit 0\n");
        }
    }
    // A ready whisper model chosen before the engine is made.
    void useWhisper() {
        installWhisper();
        ModelPreferences::setSelectedModel(defaults, whisperModel());
        makeEngine();
    }

    // Lets held local work go, waits (real time) until every background thread of the
    // engine has ended, then runs what they posted.
    void finishBackgroundWork() {
        local->release();
        EXPECT_TRUE(local->waitIdle());
        // Each background thread holds the transcription until it has posted its result.
        const long base = 1 + (engine ? 1 : 0);
        waitUntil([&] { return local.use_count() <= base; });
        EXPECT_EQ(local.use_count(), base);
        // Taking the queue's lock orders everything those threads posted before us.
        queue.runPending();
    }

    // The files in the private temporary folder.
    QStringList privateFiles() const {
        return QDir(paths.root() + "/tmp").entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QStringList takeEvents() { return std::exchange(events, {}); }
    std::shared_ptr<FakeRecognitionTask> task(size_t i) const {
        return i < enUS->tasks.size() ? enUS->tasks[i] : nullptr;
    }
    TranscriptionEngine::Phase phase() const { return engine->phase(); }

    FakeMainQueue queue;
    QueueClock clock{queue};
    MemoryUserDefaults defaults;
    FakePaths paths;
    FakeAudioEngineFactory audio;
    FakeAuthorization auth;
    FakeSpeechRecognizerFactory recognizers;
    ModelStorage storage{paths, &recognizers};
    std::shared_ptr<ScriptedLocalTranscription> local =
        std::make_shared<ScriptedLocalTranscription>();
    std::shared_ptr<FakeSpeechRecognizer> enUS;
    std::shared_ptr<TranscriptionEngine> engine;
    QStringList events;
};

class EngineFixture : public ::testing::Test, public EngineWorld {};

inline const char* phaseName(TranscriptionEngine::Phase p) {
    switch (p) {
    case TranscriptionEngine::Phase::idle:
        return "idle";
    case TranscriptionEngine::Phase::starting:
        return "starting";
    case TranscriptionEngine::Phase::capturing:
        return "capturing";
    case TranscriptionEngine::Phase::finishing:
        return "finishing";
    }
    return "?";
}

} // namespace quorvane::test
