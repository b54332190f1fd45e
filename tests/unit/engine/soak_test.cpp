// Randomized soak of the recording lifecycle on virtual time: seeded sequences of user
// actions, device and permission changes, model changes, failures and quitting, with the
// engine's promises checked after every sequence.
//
// The seed is printed. Without QUORVANE_SOAK_SEED the run uses a fixed seed, so the unit
// tests always run the same sequences; QUORVANE_SOAK_SEED=<seed> replays a run and
// QUORVANE_SOAK_SEED=random picks a new one (the soak-random test does that on every run).
// QUORVANE_SOAK_SEQUENCES=<n> changes how many sequences run.
#include "EngineFixture.h"

#include <QMetaType>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>

using namespace quorvane;
using namespace quorvane::test;
using Phase = TranscriptionEngine::Phase;

namespace {

// An unset or empty variable gives the fallback; other text is read in base 10 by strtoull, so
// text without digits gives 0.
unsigned long long envNumber(const char* name, unsigned long long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    return std::strtoull(text, nullptr, 10);
}

// One started recording and what the engine reported for it.
struct Recording {
    // A recording that finished correctly has exactly one final or one error, never both.
    int finals = 0;
    int errors = 0;
    bool abandoned = false; // cancelled, replaced by a newer start, or the engine quit
    int results() const { return finals + errors; }
};

// The sequence under test: an engine world, the recordings it started, and the
// violations seen so far (described with the step that showed them).
class SoakRun {
public:
    // The seed is mixed with sequence + 1 so each sequence gets its own stream from the one
    // printed seed; without the + 1, sequence 0 would XOR with 0 and reuse the seed unchanged.
    SoakRun(unsigned long long seed, int sequence)
        : random_(seed ^ (0x9e3779b97f4a7c15ull * static_cast<unsigned long long>(sequence + 1)))
        , sequence_(sequence) {
        world_ = std::make_unique<EngineWorld>();
        world_->installWhisper();
        // The world and its whisper model are set up first, then the engine is made with the
        // callbacks that check each report.
        makeEngine();
    }
    // Releasing the hold lets any local transcription still blocked in it end before the world is
    // destroyed.
    ~SoakRun() {
        if (world_)
            world_->local->release();
    }

    // Each stage runs only while no violation has been seen, so the log ends at the step that
    // broke a promise.
    void run(int steps) {
        for (int i = 0; i < steps && violations_.empty(); ++i)
            step();
        if (violations_.empty())
            settle();
        if (violations_.empty())
            checkAcceptsANewRecording();
        if (violations_.empty())
            quit("the final quit");
    }

    const QStringList& violations() const { return violations_; }
    const QStringList& log() const { return log_; }
    int started() const { return static_cast<int>(recordings_.size()); }
    int abandoned() const {
        int n = 0;
        for (const auto& r : recordings_)
            n += r.abandoned ? 1 : 0;
        return n;
    }

private:
    EngineWorld& w() { return *world_; }

    // Uniform over 0 to n - 1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    void violation(const QString& what) {
        violations_ << QStringLiteral("sequence %1: %2").arg(sequence_).arg(what);
    }
    void note(const QString& what) { log_ << what; }

    // Called again after each mid-sequence quit, so the new engine gets the checking callbacks and
    // quit_ goes back to false.
    void makeEngine() {
        w().makeEngine();
        // The callbacks are attributed to the newest recording, the only one the engine
        // may still report on.
        w().engine->onPartialResult = [this](const QString& text) {
            // Partials are checked only against the newest recording; they are not counted, since
            // a recording may give any number of them.
            if (quit_)
                violation("a partial text after quitting: " + text);
            else if (Recording* r = current(); r && (r->abandoned || r->results() > 0))
                violation("a partial text after the recording ended or was abandoned: " + text);
        };
        w().engine->onFinalResult = [this](const QString& text) { result(true, text); };
        w().engine->onError = [this](const QString& text) { result(false, text); };
        quit_ = false;
    }

    Recording* current() { return recordings_.empty() ? nullptr : &recordings_.back(); }

    // Every final or error is logged, then counted against the newest recording; after quitting,
    // with no recording, for an abandoned one or as a second result, it is a violation.
    void result(bool final, const QString& text) {
        const QString what = (final ? QStringLiteral("final \"") : QStringLiteral("error \"")) +
                             text + QLatin1Char('"');
        note("  -> " + what);
        if (quit_) {
            violation("a result after quitting: " + what);
            return;
        }
        Recording* r = current();
        if (!r) {
            violation("a result with no recording started: " + what);
            return;
        }
        if (r->abandoned)
            violation("a result for an abandoned recording: " + what);
        if (r->results() > 0)
            violation("a second result for one recording: " + what);
        (final ? r->finals : r->errors) += 1;
    }

    // The recording in progress is given up without a result.
    void abandonCurrent() {
        // A recording that already has a result is left alone, so it still counts as one that
        // ended with a result.
        if (Recording* r = current(); r && r->results() == 0)
            r->abandoned = true;
    }

    std::shared_ptr<FakeAudioEngine> audio() { return w().audio.last(); }

    void step() {
        // Sixteen outcomes: start and stop each have two of them (2/16 = 12.5%), and time passing
        // has only value 15, via default.
        switch (pick(16)) {
        case 0:
        case 1:
            note("start");
            abandonCurrent();
            // The record is added before startRecording, so anything reported while starting is
            // counted against it.
            recordings_.push_back({});
            w().engine->startRecording();
            break;
        case 2:
        case 3:
            note("stop");
            w().engine->stopRecording();
            break;
        case 4:
            note("cancel");
            abandonCurrent();
            w().engine->cancelRecording();
            break;
        case 5:
            note("device change");
            if (audio())
                audio()->fireConfigurationChange();
            break;
        case 6:
            // The microphone goes away (engines made from now on have no usable format),
            // or comes back.
            if (w().audio.input.isUsable()) {
                note("device removed");
                // A zero format makes engines created from now on unusable; the running engine
                // hears of it only through the configuration change.
                w().audio.output = w().audio.input = AudioFormat{0, 0};
                if (audio())
                    audio()->fireConfigurationChange();
            } else {
                note("device back");
                w().audio.output = w().audio.input = AudioFormat{48000, 1};
            }
            break;
        case 7:
            permissionChange();
            break;
        case 8:
            modelChange();
            break;
        case 9:
            // A buffer the recording cannot take fails its write.
            note("write failure");
            if (audio())
                audio()->deliver(std::vector<float>(64, 0.1f), AudioFormat{8000, 2});
            break;
        case 10:
            runtimeChange();
            break;
        case 11:
            quit("quit");
            // The sequence goes on with a new engine in the same world, with its files,
            // permissions and models as the earlier engine left them.
            makeEngine();
            break;
        case 12:
            note("audio");
            if (audio())
                audio()->deliver(std::vector<float>(1024, 0.2f));
            break;
        case 13:
            recognizerEvent();
            break;
        case 14:
            localWork();
            break;
        default:
            passTime();
            break;
        }
    }

    void permissionChange() {
        // Authorized appears twice, so pick(5) returns it two times in five.
        static const AuthorizationStatus statuses[] = {
            AuthorizationStatus::authorized, AuthorizationStatus::authorized,
            AuthorizationStatus::notDetermined, AuthorizationStatus::denied,
            AuthorizationStatus::unknown};
        switch (pick(4)) {
        case 0:
            note("microphone permission changed");
            w().auth.microphone = statuses[pick(5)];
            break;
        case 1:
            note("speech permission changed");
            w().auth.speech = statuses[pick(5)];
            break;
        case 2:
            note("microphone prompt answered");
            w().auth.answerMicrophone(chance(0.7));
            break;
        default:
            note("speech prompt answered");
            w().auth.answerSpeech(chance(0.7) ? AuthorizationStatus::authorized
                                              : AuthorizationStatus::denied);
            break;
        }
    }

    void modelChange() {
        switch (pick(5)) {
        case 0:
        case 1:
            note("model: live");
            w().engine->setModel(EngineWorld::liveModel());
            break;
        case 2:
            note("model: whisper");
            w().engine->setModel(EngineWorld::whisperModel());
            break;
        case 3:
            note("model: a live one with no recognizer");
            // The note for this step states that this model has no recognizer.
            w().engine->setModel(EngineWorld::model("apple-ko-KR-ondevice"));
            break;
        default:
            // The local model's file is deleted or comes back.
            if (QFile::exists(w().storage.pathInModels(*EngineWorld::whisperModel().fileName()))) {
                note("whisper file deleted");
                QFile::remove(w().storage.pathInModels(*EngineWorld::whisperModel().fileName()));
            } else {
                note("whisper file back");
                w().installWhisper(true, false);
            }
            break;
        }
    }

    void runtimeChange() {
        if (chance(0.5)) {
            note("runtime fails");
            // The transcript pair holds a text or an error; here only the error is set, so local
            // transcriptions fail until the next runtime change.
            w().local->setTranscript({std::nullopt, QStringLiteral("the runtime crashed")});
        } else {
            note("runtime works");
            w().local->setTranscript({QStringLiteral("hello world"), std::nullopt});
        }
    }

    void recognizerEvent() {
        // Events go only to the newest recognition task; with none made yet the step does nothing.
        auto task = w().enUS->lastTask();
        if (!task)
            return;
        switch (pick(5)) {
        case 0:
            note("task: hypothesis");
            task->hypothesize(QStringLiteral("words %1").arg(pick(100)));
            break;
        case 1:
            note("task: final recognition");
            task->finishRecognition(QStringLiteral("said %1").arg(pick(100)));
            break;
        case 2:
            note("task: finished");
            task->finish(true);
            break;
        case 3:
            note("task: failed (no speech)");
            // Two kinds of task failure are used: this one reports no speech, the one below a
            // runtime failure from another domain.
            task->finish(false, RecognitionError{QStringLiteral("kAFAssistantErrorDomain"), 1110,
                                                 QStringLiteral("No speech detected")});
            break;
        default:
            note("task: failed (runtime failure)");
            task->finish(false, RecognitionError{QStringLiteral("test"), 7,
                                                 QStringLiteral("decoder crashed")});
            break;
        }
    }

    void localWork() {
        if (chance(0.5)) {
            note("local transcription held");
            w().local->hold();
        } else {
            note("local transcription released");
            w().local->release();
        }
    }

    void passTime() {
        // Delays run from none up to a minute, so some steps fire pending timers and others do
        // not.
        static const double delays[] = {0, 0.1, 0.5, 1.0, 1.6, 3.0, 60.0};
        const double seconds = delays[pick(7)];
        note(QStringLiteral("time +%1 s").arg(seconds));
        w().queue.advance(seconds);
    }

    // Lets everything in flight end: prompts answered, transcriptions run, timers fire.
    void drain() {
        // Prompts are granted and the main queue run for as long as either answer reports a
        // pending prompt, since running the queue can raise another one.
        while (w().auth.answerMicrophone(true) ||
               w().auth.answerSpeech(AuthorizationStatus::authorized))
            w().queue.runPending();
        w().finishBackgroundWork();
        // Background work is finished both before and after five seconds pass, since timers firing
        // can start more of it.
        w().queue.advance(5);
        w().finishBackgroundWork();
    }

    // Ends the sequence: the recording in progress is stopped and finishes.
    void settle() {
        note("settle: stop and let everything finish");
        // A held local transcription would otherwise never end, and the stop below would not
        // finish.
        w().local->release();
        w().queue.runPending();
        w().engine->stopRecording();
        drain();
        // The recognizer may still owe the last words; a silent one is cut off by the stop
        // timeout, which drain() has passed.
        for (size_t i = 0; i < recordings_.size(); ++i) {
            // Every recording must have at most one result, and each one not abandoned must have
            // exactly one.
            const Recording& r = recordings_[i];
            if (r.results() > 1)
                violation(QStringLiteral("recording %1 has %2 results").arg(i).arg(r.results()));
            if (!r.abandoned && r.results() == 0)
                violation(
                    QStringLiteral("recording %1 ended without a final text or an error").arg(i));
        }
        if (w().phase() != Phase::idle)
            violation(QStringLiteral("the engine is %1 after everything finished")
                          .arg(phaseName(w().phase())));
        checkNoPrivateFiles("after the sequence");
    }

    // A fresh live recording works from where the sequence left the engine.
    void checkAcceptsANewRecording() {
        note("check: a new live recording");
        // Permissions, device and model are reset to working values, so only the engine's own
        // state can make this recording fail.
        w().auth.microphone = AuthorizationStatus::authorized;
        w().auth.speech = AuthorizationStatus::authorized;
        w().audio.output = w().audio.input = AudioFormat{48000, 1};
        w().engine->setModel(EngineWorld::liveModel());
        recordings_.push_back({});
        // Counting tasks before the start shows whether this start made exactly one new task.
        const size_t tasksBefore = w().enUS->tasks.size();
        w().engine->startRecording();
        w().queue.runPending();
        if (w().phase() != Phase::capturing || w().enUS->tasks.size() != tasksBefore + 1) {
            violation(QStringLiteral("a new start did not capture (phase %1)")
                          .arg(phaseName(w().phase())));
            return;
        }
        auto task = w().enUS->lastTask();
        // 1024 mono samples make 1024 frames, so the task's request must hold exactly that many.
        if (!audio()->deliver(std::vector<float>(1024, 0.1f)) || task->request->frames() != 1024)
            violation("the new recording's audio did not reach its recognition task");
        w().engine->stopRecording();
        task->finishRecognition(QStringLiteral("still working"));
        task->finish(true);
        w().queue.runPending();
        const Recording& r = recordings_.back();
        // The recording added above must end with exactly one final and no errors, and leave the
        // engine idle.
        if (r.finals != 1 || r.errors != 0)
            violation(QStringLiteral("the new recording ended with %1 final(s), %2 error(s)")
                          .arg(r.finals)
                          .arg(r.errors));
        if (w().phase() != Phase::idle)
            violation("the engine is not idle after the new recording");
    }

    // Releases the engine as quitting does; nothing may be reported afterwards.
    void quit(const char* why) {
        note(why);
        // The recording is abandoned and quit_ is set before the engine is destroyed, so any
        // report from then on counts as a violation.
        abandonCurrent();
        quit_ = true;
        w().engine.reset();
        // After the engine is gone, every source that could still call back is triggered: held
        // work, background threads, prompts, late recognizer words, a device change and a minute
        // of timers.
        w().local->release();
        w().finishBackgroundWork();
        while (w().auth.answerMicrophone(true) ||
               w().auth.answerSpeech(AuthorizationStatus::authorized))
            w().queue.runPending();
        if (auto task = w().enUS->lastTask()) {
            task->hypothesize(QStringLiteral("late words"));
            task->finish(true);
        }
        if (audio())
            audio()->fireConfigurationChange();
        w().queue.advance(60);
        checkNoPrivateFiles("after quitting");
        // The newest audio engine must be stopped and have no tap once its owner is gone.
        if (audio() && (audio()->isRunning() || audio()->hasTap()))
            violation("the audio engine still runs after quitting");
    }

    void checkNoPrivateFiles(const char* when) {
        const QStringList left = w().privateFiles();
        if (!left.isEmpty())
            violation(QStringLiteral("private files left %1: %2").arg(when, left.join(", ")));
    }

    // A separate 64-bit Mersenne Twister for each sequence makes every sequence replayable on its
    // own from the seed.
    std::mt19937_64 random_;
    const int sequence_;
    std::unique_ptr<EngineWorld> world_;
    std::vector<Recording> recordings_;
    bool quit_ = false;
    QStringList violations_;
    QStringList log_;
};

} // namespace

TEST(EngineSoak, RandomSequencesKeepTheRecordingPromises) {
    constexpr unsigned long long fixedSeed = 2277240374ULL;
    const char* seedText = std::getenv("QUORVANE_SOAK_SEED");
    // "random" combines two random_device draws, the second shifted left by 20 bits, because a
    // single draw returns only an unsigned int.
    const unsigned long long seed =
        seedText && std::string_view(seedText) == "random"
            ? std::random_device{}() ^
                  (static_cast<unsigned long long>(std::random_device{}()) << 20)
            : envNumber("QUORVANE_SOAK_SEED", fixedSeed);
    const int sequences = static_cast<int>(envNumber("QUORVANE_SOAK_SEQUENCES", 1000));
    // The seed is printed and flushed before any sequence runs, so it can be seen even if a run
    // crashes.
    std::printf("soak seed %llu (replay with QUORVANE_SOAK_SEED=%llu), %d sequences\n", seed, seed,
                sequences);
    std::fflush(stdout);

    int started = 0, abandoned = 0;
    for (int s = 0; s < sequences; ++s) {
        SoakRun run(seed, s);
        run.run(40);
        started += run.started();
        abandoned += run.abandoned();
        // The first failing sequence ends the test and reports its violations and its full step
        // log.
        if (!run.violations().isEmpty()) {
            ADD_FAILURE() << "seed " << seed << ", " << run.violations().join("\n").toStdString()
                          << "\nsteps:\n"
                          << run.log().join("\n").toStdString();
            return;
        }
    }
    std::printf("soak: %d sequences, %d recordings started (%d abandoned), every property held\n",
                sequences, started, abandoned);
    // The sequences must really exercise recordings, not just idle around.
    EXPECT_GT(started, sequences * 3);
}
