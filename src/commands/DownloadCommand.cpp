/*
 * Downloads one model without a window: it resolves the id, returns early for a built-in model or
 * one already on disk, then drives a ModelDownloadManager inside a local event loop until the
 * manager reports it finished or a termination signal arrives. The manager's onChanged callback
 * draws progress: on a terminal a bar redrawn in place with rate and time left, otherwise one line
 * per tenth, plus one line on entering the verifying or external phase. onFinished records the
 * result and quits the loop. The signal handler cancels the manager and quits the loop, and
 * afterwards the process ends by that same signal. The exit status and the last line come from the
 * manager's statusMessage.
 */
#include "commands/DownloadCommand.h"

#include "commands/TerminalText.h"
#include "commands/TerminationSignals.h"
#include "downloads/ModelDownloadManager.h"
#include "models/ByteCountFormatter.h"
#include "models/ModelPreferences.h"
#include "models/ModelStorage.h"
#include "platform/Downloader.h"
#include "platform/Platform.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <cmath>

namespace quorvane {
namespace {

// Characters between the brackets of the bar; the filled count is the completed share times this,
// truncated.
constexpr int kBarWidth = 24;
// Shortest time between two terminal redraws, so frequent progress callbacks don't flood the
// terminal; the line-per-tenth output does not use it.
constexpr qint64 kRedrawMs = 100;

// Rounds up to whole seconds and prints M:SS, or H:MM:SS from one hour on; e.g. 65.2 s becomes 66
// s, printed 1:06, and 3725 s prints 1:02:05.
QString clock(double seconds) {
    const qint64 s = qint64(std::ceil(seconds));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The rate is the average over the whole download (bytes written divided by seconds since the
// start), not the current speed. E.g. 12 MB of 32 MB after 4 s gives share 0.375, int(0.375 * 24)
// = 9 '#' and 15 '-', "37%" padded to three places, 3 MB/s, and (32 - 12) / 3 ≈ 6.67 s left, shown
// as 0:07.
QString downloadProgressLine(qint64 written, qint64 total, double seconds) {
    const double rate = seconds > 0 ? double(written) / seconds : 0;
    QString line;
    if (total > 0) {
        // Clamped to 1, so more bytes than announced never overfill the bar or show above 100%.
        const double share = std::min(double(written) / double(total), 1.0);
        const int filled = int(share * kBarWidth);
        line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
               QString(kBarWidth - filled, QLatin1Char('-')) + QStringLiteral("] ") +
               QStringLiteral("%1%").arg(int(share * 100), 3) + QStringLiteral("  ") +
               formatFileByteCount(written) + QStringLiteral(" / ") + formatFileByteCount(total);
    } else {
        // Unknown length: only the byte count, with no bar, percent or time left.
        line = formatFileByteCount(written);
    }
    if (rate > 0)
        line += QStringLiteral("  ") + formatFileByteCount(qint64(rate)) + QStringLiteral("/s");
    // Time left needs a known total, a positive rate and bytes still to come; once written reaches
    // total it is no longer shown.
    if (total > 0 && rate > 0 && written < total)
        line +=
            QStringLiteral("  ") + clock(double(total - written) / rate) + QStringLiteral(" left");
    return line;
}

int runDownloadCommand(Platform& platform, const QString& id, bool force, QTextStream& out,
                       QTextStream& err, bool outIsTerminal) {
    // An unknown id is a failure (1), not a usage error; it is escaped before printing because it
    // came from the command line.
    const std::optional<STTModel> model = ModelPreferences::modelFor(id);
    if (!model) {
        err << "Unknown model: " << TerminalText::printable(id) << "\n";
        return 1;
    }
    if (model->isAppleSpeech()) {
        out << model->shortName() << " is built in; there is nothing to download.\n";
        return 0;
    }
    const ModelStorage storage(*platform.paths, platform.recognizers.get());
    // Without force, a model already on disk is a success with no transfer at all.
    if (!force && model->isDownloaded(storage)) {
        out << model->shortName()
            << " is already downloaded; quorvane download --force ID downloads it again.\n";
        return 0;
    }
    ModelDownloadManager manager(*platform.mainQueue, *platform.downloader, *platform.processRunner,
                                 storage);
    // The loop holds this function until the manager finishes or a signal arrives; succeeded stays
    // empty until onFinished runs.
    QEventLoop loop;
    std::optional<bool> succeeded;
    // Only the first signal is kept, so a second one during cancellation does not change the
    // signal the process ends by.
    int caught = 0;
    TerminationSignals termination([&](int signal) {
        if (!caught)
            caught = signal;
        manager.cancel();
        loop.quit();
    });

    QElapsedTimer started, drawn;
    started.start();
    bool barShown = false;
    int lastTenth = -1;
    ModelDownloadManager::Phase lastPhase = ModelDownloadManager::Phase::idle;
    // Closes the in-place bar line with a newline so the next message starts on a fresh line; does
    // nothing when no bar was drawn.
    auto endBar = [&] {
        if (barShown)
            out << "\n";
        barShown = false;
    };
    manager.onChanged = [&] {
        const auto phase = manager.phase();
        if (phase == ModelDownloadManager::Phase::transferring) {
            const qint64 written = manager.bytesWritten(), total = manager.bytesExpected();
            if (outIsTerminal) {
                // Before any byte or any length is known nothing is drawn, but lastPhase is still
                // updated so the transfer phase counts as seen.
                if (written == 0 && total <= 0) {
                    lastPhase = phase;
                    return; // nothing has arrived yet
                }
                // The first draw comes at once, because drawn has not started yet; later draws
                // come at most once every kRedrawMs. "\r\x1b[K" returns to the start of the line
                // and clears it, so the bar overwrites itself.
                if (!drawn.isValid() || drawn.elapsed() >= kRedrawMs) {
                    drawn.start();
                    out << "\r\x1b[K"
                        << downloadProgressLine(written, total, started.elapsed() / 1000.0);
                    out.flush();
                    barShown = true;
                }
            } else if (total > 0) {
                // Not a terminal: one line each time the tenth changes, e.g. 37% gives tenth 3,
                // printed as 30%. With an unknown total nothing is printed.
                const int tenth = int(std::min(double(written) / double(total), 1.0) * 10);
                if (tenth != lastTenth) {
                    lastTenth = tenth;
                    out << "Downloading " << model->shortName() << ": " << tenth * 10 << "% ("
                        << formatFileByteCount(written) << " of " << formatFileByteCount(total)
                        << ")\n";
                    out.flush();
                }
            }
        } else if (phase != lastPhase && phase == ModelDownloadManager::Phase::verifying) {
            // On first entering verifying, the bar is redrawn with written as the total, so it
            // shows full whatever the throttle skipped, and is then closed before the verifying
            // line.
            if (outIsTerminal)
                out << "\r\x1b[K"
                    << downloadProgressLine(manager.bytesWritten(), manager.bytesWritten(),
                                            started.elapsed() / 1000.0);
            endBar();
            out << "Verifying " << model->shortName() << "...\n";
            out.flush();
        } else if (phase != lastPhase && phase == ModelDownloadManager::Phase::external) {
            out << "Downloading " << model->shortName() << "...\n";
            out.flush();
        }
        lastPhase = phase;
    };
    manager.onFinished = [&](bool ok) {
        succeeded = ok;
        loop.quit();
    };
    manager.start(*model);
    // start may already have finished, or a signal may have come, before the loop runs; quit() has
    // no effect on a loop that is not running, so exec would then wait for a quit that already
    // happened.
    if (!succeeded && !caught && manager.isBusy())
        loop.exec();
    endBar();
    // After a signal: cancel again, flush pending output, then end the process by that signal.
    if (caught) {
        manager.cancel();
        out.flush();
        TerminationSignals::dieBy(caught);
    }
    // An empty line when the manager has no message; it goes to out with status 0 only when
    // onFinished reported success, and to err with 1 in every other case.
    const QString message = manager.statusMessage().value_or(QString());
    if (succeeded.value_or(false)) {
        out << message << "\n";
        return 0;
    }
    err << message << "\n";
    return 1;
}

} // namespace quorvane
