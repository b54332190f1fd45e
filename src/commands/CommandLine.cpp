/*
 * Runs the headless subcommands. run matches the first word and the number of arguments, and sends
 * anything else to the usage text with status 2. Transcription and self-tests run on a worker
 * thread through runInterruptibly, so a termination signal can cancel them. select first hands the
 * choice to a running instance through the channel and decides locally only when none answers.
 * Every part reads its paths, recognizers, defaults and process runner from the shared Platform.
 */
#include "commands/CommandLine.h"

#include "commands/CommandArguments.h"
#include "commands/DownloadCommand.h"
#include "commands/HelpText.h"
#include "commands/MicrophoneCommand.h"
#include "commands/RemoteCommand.h"
#include "commands/SetupShortcutsCommand.h"
#include "commands/TerminalText.h"
#include "commands/TerminationSignals.h"
#include "engine/AccessCheck.h"
#include "engine/AudioConverter.h"
#include "engine/FileRecognizer.h"
#include "engine/LocalTranscriber.h"
#include "engine/RecognizerSelfTest.h"
#include "engine/TranscriptionError.h"
#include "models/ModelCatalog.h"
#include "models/ModelPreferences.h"
#include "models/ModelStorage.h"
#include "platform/Authorization.h"
#include "platform/InstanceChannel.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/ProgramVersion.h"
#include "platform/SpeechRecognizer.h"
#include "platform/UniqueFd.h"
#include "platform/UserDefaults.h"

#include <QEventLoop>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvane {
namespace {

// Runs a local transcription or self-test on a worker thread while this thread's event
// loop listens for SIGTERM, SIGINT and SIGHUP. A signal cancels the run (its runtime's
// process group is ended and its files are removed); once the worker has cleaned up, the
// process ends by that same signal.
LocalTranscriptionResult
runInterruptibly(const std::function<LocalTranscriptionResult(const ProcessCancellation&)>& work) {
    ProcessCancellation cancellation;
    // Keeps only the first signal, so the process later dies by the one that started the
    // cancellation.
    int caught = 0;
    QEventLoop loop;
    TerminationSignals terminationSignals([&](int signal) {
        if (!caught)
            caught = signal;
        cancellation.cancel();
    });
    LocalTranscriptionResult result;
    // The worker writes result before it queues quit, and join happens before result is read, so
    // the read is ordered after the write.
    std::thread worker([&] {
        result = work(cancellation);
        // A queued call is delivered once loop.exec runs. A worker that finishes before exec
        // starts still ends the loop.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    // Death by the signal comes only after join, so the worker's cleanup of processes and files is
    // complete.
    if (caught)
        TerminationSignals::dieBy(caught);
    return result;
}

} // namespace

namespace {

// strerror returns text in the locale's encoding, hence fromLocal8Bit.
QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

CommandLine::CommandLine(Platform& platform, QTextStream& out, QTextStream& err,
                         InstanceChannel* channel)
    : platform_(platform)
    , out_(out)
    , err_(err)
    , channel_(channel) {}

// Only the first word is checked. Argument counts are checked later by run.
bool CommandLine::isHeadlessCommand(const QString& command) {
    static const QStringList headless{
        QStringLiteral("models"),      QStringLiteral("select"),
        QStringLiteral("transcribe"),  QStringLiteral("test-model"),
        QStringLiteral("help"),        QStringLiteral("--help"),
        QStringLiteral("download"),    QStringLiteral("-h"),
        QStringLiteral("--version"),   QStringLiteral("setup-shortcuts"),
        QStringLiteral("microphones"), QStringLiteral("microphone")};
    return headless.contains(command);
}

QString CommandLine::usage() {
    return helpForTerminal();
}

QString CommandLine::versionText() {
    return QStringLiteral("quorvane ") + programVersion() + QLatin1Char('\n');
}

int CommandLine::run(const QStringList& args, const QList<QByteArray>& rawArgs) {
    const QString command = args.value(0);
    if (command == QLatin1String("models") && args.size() == 1)
        return models();
    if (command == QLatin1String("select") && args.size() == 2)
        return select(args.at(1));
    // Download needs a main queue for the transfer's reports; without one the command falls to the
    // usage error.
    if (command == QLatin1String("download") && platform_.mainQueue) {
        QStringList rest = args.mid(1);
        const bool force = rest.removeAll(QStringLiteral("--force")) > 0;
        // Example: "download ID --force" leaves rest [ID] with force set and 3 arguments, so it
        // runs. "download --force --force ID" removes 2 flags but has 4 arguments, so it gets
        // usage.
        if (rest.size() == 1 && args.size() == (force ? 3 : 2))
            return runDownloadCommand(platform_, rest.front(), force, out_, err_,
                                      ::isatty(STDOUT_FILENO));
    }
    if (command == QLatin1String("setup-shortcuts") && args.size() == 1)
        return runSetupShortcutsCommand(platform_, out_, err_);
    if (command == QLatin1String("microphones") && args.size() == 1)
        return runMicrophonesCommand(platform_, out_, err_);
    if (command == QLatin1String("microphone") && args.size() == 2)
        return runMicrophoneCommand(platform_, channel_, args.at(1), out_, err_);
    // Every argument count is passed on, because parseTranscribeArguments does the checking. The
    // rawArgs.mid(1) call keeps both lists aligned.
    if (command == QLatin1String("transcribe"))
        return transcribe(args.mid(1), rawArgs.mid(1));
    // With no argument, args.value(0) is empty, so the selected model is tested.
    if (command == QLatin1String("test-model") && args.size() <= 2)
        return testModel(args.mid(1));
    if (command == QLatin1String("help") || command == QLatin1String("--help") ||
        command == QLatin1String("-h")) {
        out_ << usage();
        return 0;
    }
    if (command == QLatin1String("--version") && args.size() == 1) {
        out_ << versionText();
        return 0;
    }
    err_ << usage();
    return 2;
}

// Prints one tab-separated line per model: id, status, disk size, name.
int CommandLine::models() {
    const ModelStorage storage(*platform_.paths, platform_.recognizers.get());
    for (const STTModel& m : availableModels()) {
        out_ << m.id() << '\t' << m.statusText(storage) << '\t' << m.diskSizeText(storage) << '\t'
             << m.name() << '\n';
    }
    return 0;
}

int CommandLine::select(const QString& id) {
    const auto model = ModelPreferences::modelFor(id);
    // An unknown id is refused before any running instance is asked.
    if (!model) {
        err_ << "Unknown model: " << TerminalText::printable(id) << "\n";
        return 1;
    }
    // A running program makes the choice itself, so its engine and pill follow.
    if (const std::optional<int> status = RemoteCommand::runIfRunning(
            channel_, QStringLiteral("select ") + model->id(), out_, err_))
        return *status;
    return selectHere(*model);
}

int CommandLine::selectHere(const STTModel& model) {
    const ModelStorage storage(*platform_.paths, platform_.recognizers.get());
    // Before saving, checks that the model can actually be used.
    if (!model.isAvailable(storage)) {
        // The same refusal as in the app: the status says what is missing.
        err_ << model.statusText(storage) << ": " << model.name() << "\n";
        if (!model.isRuntimeAvailable(storage) && !model.runtimeInstallHint().isEmpty())
            err_ << model.runtimeInstallHint() << "\n";
        return 1;
    }
    if (!ModelPreferences::setSelectedModel(*platform_.userDefaults, model)) {
        err_ << "The model choice could not be saved; the selection is unchanged.\n";
        return 1;
    }
    out_ << "Model: " << model.shortName() << "\n";
    return 0;
}

std::optional<STTModel> CommandLine::modelOrSelected(const QString& id) {
    // An empty id means the saved selection. An unknown id prints its reason here, and callers
    // only return 1.
    if (id.isEmpty())
        return ModelPreferences::selectedModel(*platform_.userDefaults);
    auto model = ModelPreferences::modelFor(id);
    if (!model)
        err_ << "Unknown model: " << TerminalText::printable(id) << "\n";
    return model;
}

int CommandLine::transcribe(const QStringList& args, const QList<QByteArray>& rawArgs) {
    const std::optional<TranscribeArguments> parsed = parseTranscribeArguments(args, rawArgs);
    if (!parsed) {
        err_ << usage();
        return 2;
    }
    const QByteArray& fileBytes = parsed->fileBytes;
    const auto model = modelOrSelected(parsed->modelID);
    if (!model)
        return 1;
    // Models that are not live need both their files and their runtime before anything is
    // converted.
    if (!model->isAppleSpeech()) {
        const ModelStorage storage(*platform_.paths, platform_.recognizers.get());
        // The checks a recording makes before it starts, so nothing is converted in vain.
        if (!model->isDownloaded(storage)) {
            err_ << model->downloadFirstMessage() << "\n";
            return 1;
        }
        if (!model->isRuntimeAvailable(storage)) {
            err_ << model->runtimeInstallHint() << "\n";
            return 1;
        }
    }
    // The file is opened by the bytes it was named with (a name need not be UTF-8) and
    // read through this descriptor from here on.
    const QString shown = TerminalText::fileName(fileBytes);
    // O_CLOEXEC keeps the descriptor out of the programs that are started. O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal.
    const UniqueFd input{::open(fileBytes.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    struct stat st {};
    // Each step runs only if the previous one passed. A directory opens fine with O_RDONLY, so it
    // is refused explicitly with EISDIR.
    const int openError = input.get() < 0             ? errno
                          : ::fstat(input.get(), &st) ? errno
                          : S_ISDIR(st.st_mode)       ? EISDIR
                                                      : 0;
    if (openError != 0) {
        err_ << "Cannot read " << shown << ": " << systemError(openError) << ".\n";
        return 1;
    }
    // Later steps reach the already opened file through this path, so input must stay open until
    // transcribeOpenFile returns.
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(input.get());
    try {
        // A source that cannot be used is reported by its thrown TranscriptionError before the
        // model runs.
        AudioConverter::checkSource(path, shown);
    } catch (const TranscriptionError& error) {
        err_ << error.localizedDescription() << "\n";
        return 1;
    }
    return transcribeOpenFile(path, *model);
}

int CommandLine::transcribeOpenFile(const QString& path, const STTModel& model) {
    if (model.isAppleSpeech())
        return recognizeFile(path, model);
    const ModelStorage storage(*platform_.paths, platform_.recognizers.get());
    LocalTranscriber transcriber(storage, *platform_.processRunner, *platform_.paths,
                                 platform_.whisper.get());
    // The user's file is only read: transcribeFile never deletes its source.
    const LocalTranscriptionResult result =
        runInterruptibly([&](const ProcessCancellation& cancel) {
            return transcriber.transcribeFile(path, model, &cancel);
        });
    // Without text, the error message is shown, or a generic one if there is none.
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
    // Without a recognizer factory, a live model cannot hear the file.
    SpeechRecognizerFactory* factory = platform_.recognizers.get();
    if (!factory) {
        err_ << "Speech recognizer unavailable for " << model.name() << "\n";
        return 1;
    }
    try {
        // FileRecognizer's failures arrive as TranscriptionError and give status 1.
        out_ << FileRecognizer(*factory).recognizeFile(file, model) << "\n";
        return 0;
    } catch (const TranscriptionError& error) {
        err_ << error.localizedDescription() << "\n";
        return 1;
    }
}

int CommandLine::testModel(const QStringList& args) {
    const auto model = modelOrSelected(args.value(0));
    if (!model)
        return 1;
    // Live models test the recognizer; every other model runs the transcriber's self-test, which
    // can be interrupted.
    if (model->isAppleSpeech())
        return testAppleSpeechModel(*model);
    const ModelStorage storage(*platform_.paths, platform_.recognizers.get());
    LocalTranscriber transcriber(storage, *platform_.processRunner, *platform_.paths,
                                 platform_.whisper.get());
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
    std::optional<ModelTestResult> refusal;
    // Permissions are checked only when both an authorization service and a main queue exist.
    // Otherwise the test goes straight to the recognizer.
    if (Authorization* authorization = platform_.authorization.get();
        authorization && platform_.mainQueue) {
        // Requests are answered on any thread; the answer comes back through this loop.
        std::optional<std::optional<QString>> answer;
        QEventLoop loop;
        checkAccess(
            *authorization, *platform_.mainQueue, AccessNeeded::microphoneAndSpeech,
            [] { return true; },
            [&](const std::optional<QString>& why) {
                answer = why;
                loop.quit();
            });
        // checkAccess may call back before it returns. The loop then runs only if no answer has
        // come yet, because a quit sent before exec would be lost.
        if (!answer)
            loop.exec();
        // The inner value is the reason for a refusal; an empty inner value means access was
        // granted.
        if (answer && *answer)
            refusal = ModelTestResult{false, **answer};
    }
    SpeechRecognizerFactory* factory = platform_.recognizers.get();
    // Order of choice: a refusal, then the recognizer's self-test, then the unavailable message.
    const ModelTestResult result =
        refusal   ? *refusal
        : factory ? recognizerSelfTest(model, *factory)
                  : ModelTestResult{false, recognizerUnavailableMessage(model)};
    (result.passed ? out_ : err_) << result.message << "\n";
    return result.passed ? 0 : 1;
}

} // namespace quorvane
