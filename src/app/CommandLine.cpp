/*
 * Dispatches the headless subcommands and turns each one into an exit status. run picks a handler
 * by the first argument and the argument count. The handlers build a ModelStorage from the shared
 * Platform's paths and recognizer factory to judge a model, then write results to out_ and
 * failures to err_. Models for which isAppleSpeech() is true go through the speech recognizer. All
 * others go through LocalTranscriber on a worker thread inside runInterruptibly, so a termination
 * signal cancels them. modelOrSelected resolves an explicit id, or falls back to the stored
 * selection, for transcribe and test-model.
 */
#include "app/CommandLine.h"

#include "app/LinuxPlatform.h"
#include "app/TerminationSignals.h"
#include "engine/FileRecognizer.h"
#include "engine/LocalTranscriber.h"
#include "engine/RecognizerSelfTest.h"
#include "engine/TranscriptionError.h"
#include "models/ModelCatalog.h"
#include "models/ModelPreferences.h"
#include "models/ModelStorage.h"
#include "platform/Authorization.h"
#include "platform/Paths.h"
#include "platform/SpeechRecognizer.h"
#include "platform/UserDefaults.h"

#include <QEventLoop>
#include <future>
#include <thread>

namespace quorvane {
namespace {

// Runs a local transcription or self-test on a worker thread while this thread's event
// loop listens for SIGTERM, SIGINT and SIGHUP. A signal cancels the run (its runtime's
// process group is ended and its files are removed); once the worker has cleaned up, the
// process ends by that same signal.
LocalTranscriptionResult
runInterruptibly(const std::function<LocalTranscriptionResult(const ProcessCancellation&)>& work) {
    // Shared by reference between the signal handler and the worker: the handler calls cancel(),
    // and the work sees it through the pointer it is given.
    ProcessCancellation cancellation;
    // Only the first signal is kept, so a second signal during cleanup does not change which
    // signal the process dies by.
    int caught = 0;
    QEventLoop loop;
    // The handlers are installed before the worker starts, so a signal at any point of the run
    // reaches the cancellation.
    TerminationSignals terminationSignals([&](int signal) {
        if (!caught)
            caught = signal;
        cancellation.cancel();
    });
    LocalTranscriptionResult result;
    // The worker captures result, loop and cancellation by reference; all of them live until the
    // join below, so those references stay valid for the whole run.
    std::thread worker([&] {
        result = work(cancellation);
        // A queued call makes quit run inside this thread's loop. If the worker finishes before
        // exec starts, the call waits in the queue and ends exec as soon as it begins processing
        // events.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Joined first, so dieBy runs only after the worker has finished its own cleanup and result is
    // fully written.
    worker.join();
    // When a signal was caught, the work's result is not returned and the process ends by that
    // signal; otherwise the result goes back to the caller.
    if (caught)
        TerminationSignals::dieBy(caught);
    return result;
}

} // namespace

CommandLine::CommandLine(Platform& platform, QTextStream& out, QTextStream& err)
    : platform_(platform)
    , out_(out)
    , err_(err) {}

// Lets the caller decide, before any GUI is built, that the command runs here. Only the exact
// listed strings match, so "models" matches but "Models" or "--models" do not.
bool CommandLine::isHeadlessCommand(const QString& command) {
    static const QStringList headless{QStringLiteral("models"),     QStringLiteral("select"),
                                      QStringLiteral("transcribe"), QStringLiteral("test-model"),
                                      QStringLiteral("help"),       QStringLiteral("--help"),
                                      QStringLiteral("-h")};
    return headless.contains(command);
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage:\n"
        "  quorvane                      start the app; if it runs, bring it forward\n"
        "  quorvane models               the model catalog: id, status, disk size, name\n"
        "  quorvane select ID            choose the model\n"
        "  quorvane test-model [ID]      the model self-test (default: the selected model)\n"
        "  quorvane transcribe FILE [--model ID]\n"
        "                                transcribe an audio file and print the text\n");
}

// Dispatch checks argument counts as well as the name. For example, {"select"} has size 1, fails
// the size check and ends in usage on err_ with status 2. "models" with an extra word and
// "test-model" with two ids end the same way, while "transcribe" parses its own arguments.
int CommandLine::run(const QStringList& args) {
    // value(0) gives an empty string for an empty list, which matches no command and ends in the
    // usage error.
    const QString command = args.value(0);
    if (command == QLatin1String("models") && args.size() == 1)
        return models();
    if (command == QLatin1String("select") && args.size() == 2)
        return select(args.at(1));
    if (command == QLatin1String("transcribe"))
        return transcribe(args.mid(1));
    if (command == QLatin1String("test-model") && args.size() <= 2)
        return testModel(args.mid(1));
    if (command == QLatin1String("help") || command == QLatin1String("--help") ||
        command == QLatin1String("-h")) {
        // Help that was asked for goes to out_ with status 0; the same text for unrecognized input
        // goes to err_ with status 2.
        out_ << usage();
        return 0;
    }
    err_ << usage();
    return 2;
}

int CommandLine::models() {
    // Built from the platform's paths and a recognizer factory pointer that may be null; each
    // line's status and size are read through this storage.
    const ModelStorage storage(*platform_.paths, platform_.recognizers.get());
    // One tab-separated line per catalog entry, so the name, which may contain spaces, stays a
    // single field.
    for (const STTModel& m : availableModels()) {
        out_ << m.id() << '\t' << m.statusText(storage) << '\t' << m.diskSizeText(storage) << '\t'
             << m.name() << '\n';
    }
    return 0;
}

int CommandLine::select(const QString& id) {
    // modelFor looks the id up in the catalog; an unknown id gives 1 and leaves the stored
    // selection untouched.
    const auto model = ModelPreferences::modelFor(id);
    if (!model) {
        err_ << "Unknown model: " << id << "\n";
        return 1;
    }
    const ModelStorage storage(*platform_.paths, platform_.recognizers.get());
    // Nothing is saved unless the model is available. The install hint is added only when the
    // runtime is what is missing and a hint exists.
    if (!model->isAvailable(storage)) {
        // The same refusal as in the app: the status says what is missing.
        err_ << model->statusText(storage) << ": " << model->name() << "\n";
        if (!model->isRuntimeAvailable(storage) && !model->runtimeInstallHint().isEmpty())
            err_ << model->runtimeInstallHint() << "\n";
        return 1;
    }
    // Written to user defaults, where modelOrSelected reads it for later transcribe and test-model
    // runs that give no id.
    ModelPreferences::setSelectedModel(*platform_.userDefaults, *model);
    out_ << "Model: " << model->shortName() << "\n";
    return 0;
}

std::optional<STTModel> CommandLine::modelOrSelected(const QString& id) {
    // An empty id takes the stored selection and writes no message here; an unknown id writes the
    // message and returns empty, so callers just return 1.
    if (id.isEmpty())
        return ModelPreferences::selectedModel(*platform_.userDefaults);
    auto model = ModelPreferences::modelFor(id);
    if (!model)
        err_ << "Unknown model: " << id << "\n";
    return model;
}

int CommandLine::transcribe(const QStringList& args) {
    QString file, modelID;
    bool modelGiven = false;
    // One pass over the arguments: "--model" takes the next word once, and the first non-empty
    // word without a leading "--" becomes the file. Anything else is a usage error, such as a
    // second file, a repeated or unknown option, or an empty word. Example:
    // {"a.wav","--model","x"} gives file a.wav and model x, while {"a.wav","b.wav"} returns 2.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // A trailing "--model" with nothing after it fails the i + 1 check and falls to the usage
        // error, as does a second "--model".
        if (a == QLatin1String("--model") && i + 1 < args.size() && !modelGiven) {
            modelID = args.at(++i);
            modelGiven = true;
        } else if (!a.startsWith(QLatin1String("--")) && file.isEmpty() && !a.isEmpty()) {
            file = a;
        } else {
            err_ << usage();
            return 2;
        }
    }
    // An explicit empty id is refused here, so it is not taken as "use the selected model" by
    // modelOrSelected.
    if (file.isEmpty() || (modelGiven && modelID.isEmpty())) {
        err_ << usage();
        return 2;
    }
    const auto model = modelOrSelected(modelID);
    if (!model)
        return 1;
    // These models skip the download and runtime checks below and go straight to the speech
    // recognizer.
    if (model->isAppleSpeech())
        return recognizeFile(file, *model);
    const ModelStorage storage(*platform_.paths, platform_.recognizers.get());
    // The checks a recording makes before it starts, so nothing is converted in vain.
    if (!model->isDownloaded(storage)) {
        err_ << "Download " << model->shortName() << " before using it.\n";
        return 1;
    }
    if (!model->isRuntimeAvailable(storage)) {
        err_ << model->runtimeInstallHint() << "\n";
        return 1;
    }
    // The transcriber borrows storage, the process runner and paths; storage is a local of this
    // call and the other two are owned by the platform, so all outlive it.
    LocalTranscriber transcriber(storage, *platform_.processRunner, *platform_.paths);
    // The user's file is only read: transcribeFile never deletes its source.
    const LocalTranscriptionResult result =
        runInterruptibly([&](const ProcessCancellation& cancel) {
            return transcriber.transcribeFile(file, *model, &cancel);
        });
    // A missing text means failure; a missing message falls back to a generic one, so err_ always
    // gets a line.
    if (!result.text) {
        err_ << result.errorMessage.value_or(QStringLiteral("Transcription failed.")) << "\n";
        return 1;
    }
    out_ << *result.text << "\n";
    return 0;
}

// Live models hear the file through their speech recognizer, as they would hear the
// microphone.
int CommandLine::recognizeFile(const QString& file, const STTModel& model) {
    // The factory is an optional member of Platform; without one, these models cannot run here and
    // the command returns 1.
    SpeechRecognizerFactory* factory = platform_.recognizers.get();
    if (!factory) {
        err_ << "Speech recognizer unavailable for " << model.name() << "\n";
        return 1;
    }
    try {
        // recognizeFile reports failure by throwing TranscriptionError, whose localized text goes
        // to err_ with status 1; other exception types are not caught here.
        out_ << FileRecognizer(*factory).recognizeFile(file, model) << "\n";
        return 0;
    } catch (const TranscriptionError& error) {
        err_ << error.localizedDescription() << "\n";
        return 1;
    }
}

int CommandLine::testModel(const QStringList& args) {
    // value(0) is empty when no id was given, which selects the stored model.
    const auto model = modelOrSelected(args.value(0));
    if (!model)
        return 1;
    if (model->isAppleSpeech())
        return testAppleSpeechModel(*model);
    const ModelStorage storage(*platform_.paths, platform_.recognizers.get());
    // Unlike transcribe, no download or runtime check is made first; any failure comes back from
    // runSelfTest as a missing text with errorMessage.
    LocalTranscriber transcriber(storage, *platform_.processRunner, *platform_.paths);
    const LocalTranscriptionResult result =
        runInterruptibly([&](const ProcessCancellation& cancel) {
            return transcriber.runSelfTest(*model, &cancel);
        });
    if (!result.text) {
        err_ << result.errorMessage.value_or(QStringLiteral("Model test failed.")) << "\n";
        return 1;
    }
    out_ << *result.text << "\n";
    return 0;
}

// The self-test of a live model, as the program makes it: the microphone and speech
// permissions first, then the recognizer. A request that the user must answer is waited for.
int CommandLine::testAppleSpeechModel(const STTModel& model) {
    // An immediately invoked lambda lets each early failure return a ModelTestResult, all of which
    // share the single print and exit status below.
    const ModelTestResult result = [&] {
        // Without an Authorization service, no permission is checked and the test goes straight to
        // the recognizer.
        if (Authorization* authorization = platform_.authorization.get()) {
            AuthorizationStatus microphone = authorization->microphoneStatus();
            // For an undecided status, the request's callback fills a promise and get() blocks
            // this thread until the user answers; a refusal ends the test here.
            if (microphone == AuthorizationStatus::notDetermined) {
                std::promise<bool> granted;
                authorization->requestMicrophoneAccess([&](bool g) { granted.set_value(g); });
                if (!granted.get_future().get())
                    return ModelTestResult{
                        false, QStringLiteral("Microphone access is required for dictation.")};
            }
            if (const auto failure = microphoneSelfTestFailure(microphone))
                return *failure;
            AuthorizationStatus speech = authorization->speechRecognitionStatus();
            if (speech == AuthorizationStatus::notDetermined) {
                std::promise<AuthorizationStatus> answer;
                authorization->requestSpeechRecognitionAuthorization(
                    [&](AuthorizationStatus s) { answer.set_value(s); });
                // This request yields a status rather than a bool, and only authorized lets the
                // test continue.
                if (answer.get_future().get() != AuthorizationStatus::authorized)
                    return ModelTestResult{
                        false,
                        QStringLiteral("Speech Recognition access is required for dictation.")};
            }
            if (const auto failure = speechSelfTestFailure(speech))
                return *failure;
        }
        SpeechRecognizerFactory* factory = platform_.recognizers.get();
        // With the permissions settled, the recognizer self-test decides; a missing factory fails
        // with the model's name in the message.
        return factory ? recognizerSelfTest(model, *factory)
                       : ModelTestResult{
                             false, QStringLiteral("Apple Speech recognizer unavailable for ") +
                                        model.name() + QLatin1Char('.')};
    }();
    (result.passed ? out_ : err_) << result.message << "\n";
    // A pass prints its message on out_ and returns 0; a failure prints on err_ and returns 1.
    return result.passed ? 0 : 1;
}

} // namespace quorvane
