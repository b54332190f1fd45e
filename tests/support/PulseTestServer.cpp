/*
 * Runs a pulseaudio daemon in a private temporary folder from a generated startup script, and
 * drives it with pactl, pacat and parec child processes. The constructor and restart() both go
 * through start(), which writes the script for the chosen layout, launches the daemon, polls
 * `pactl info` until it answers, and then starts a low-latency reader on the feed sink's monitor.
 * Every helper sets PULSE_SERVER to address(), so they talk only to this server and never to the
 * session's. kill() ends the readers and the daemon but keeps the folder, so restart() comes back
 * on the same socket path.
 */
#include "PulseTestServer.h"

#include "WaitUntil.h"

#include <QFile>

namespace quorvane::test {

bool PulseTestServer::sessionHasPulse() {
    // Only the variable is checked; the server it names is not contacted.
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER");
}

PulseTestServer::PulseTestServer(Layout layout)
    : dir_(QStringLiteral("/tmp/quorvane-pulse-XXXXXX"))
    , layout_(layout) {
    // Failure is not reported here; callers must check isRunning() and errorText().
    start();
}

bool PulseTestServer::restart() {
    kill();
    // Cleared so that a successful restart does not keep showing the last failure.
    error_.clear();
    // Only the layout's devices come back; microphones added by addMicrophone are not recreated,
    // and their readers stay ended.
    start();
    return running_;
}

void PulseTestServer::start() {
    const Layout layout = layout_;
    // For Layout::microphone the script loads the socket, the sink quorvane_feed and the source
    // quorvane_mic, and makes both the defaults. monitorOnly stops after the sink, so the default
    // source is left as the server picks it. empty loads only the socket.
    QString script = QStringLiteral("load-module module-native-protocol-unix socket=%1 "
                                    "auth-anonymous=1\n")
                         .arg(dir_.filePath(QStringLiteral("pulse.sock")));
    if (layout != Layout::empty)
        script += QStringLiteral("load-module module-null-sink sink_name=quorvane_feed rate=48000 "
                                 "channels=1\nset-default-sink quorvane_feed\n");
    if (layout == Layout::microphone)
        script += QStringLiteral("load-module module-remap-source source_name=quorvane_mic "
                                 "master=quorvane_feed.monitor\nset-default-source quorvane_mic\n");
    QFile config(dir_.filePath(QStringLiteral("pulse.pa")));
    if (!config.open(QIODevice::WriteOnly) || config.write(script.toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write %1").arg(config.fileName());
        return;
    }
    config.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir_.path()); // cookies and state stay in our folder
    // No session bus: servers started side by side on one display would otherwise share the
    // bus D-Bus autolaunches for it (or the display's own bus, where the session's server
    // already holds it), and all but the first would fail to own the name org.PulseAudio1.
    env.remove(QStringLiteral("DISPLAY"));
    // The path is inside our folder and nothing listens on it, so any bus connection fails rather
    // than falling back to a shared one.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("no-session-bus")));
    daemon_ = std::make_unique<ChildProcess>();
    // --exit-idle-time=-1 and --disallow-exit keep the daemon alive while idle and when a client
    // asks it to quit. --use-pid-file=no lets several run at once, and --daemonize=no keeps it as
    // our child so kill() reaches it. Its output goes to pulse.log, which is read back below on
    // failure.
    if (!daemon_->start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                         QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--disallow-exit=yes"), QStringLiteral("--use-pid-file=no"),
                         QStringLiteral("--system=no"), QStringLiteral("-F"), config.fileName()},
                        env.toStringList(), ChildProcess::Output::toFile,
                        dir_.filePath(QStringLiteral("pulse.log")))) {
        error_ = QStringLiteral("pulseaudio did not start: ") + daemon_->errorText();
        return;
    }
    // `pactl info` succeeds only once the daemon answers on the socket; polled for up to 5 s.
    running_ = waitUntil(
        [&] {
            bool ok = false;
            pactl({QStringLiteral("info")}, &ok);
            return ok;
        },
        5000);
    if (!running_) {
        QFile log(dir_.filePath(QStringLiteral("pulse.log")));
        // The whole log becomes the error text, which is what isRunning() callers print.
        error_ = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll())
                                               : QStringLiteral("pulseaudio did not answer");
        return;
    }
    // The empty layout has no quorvane_feed to keep prompt.
    if (layout != Layout::empty)
        keepSinkPrompt(env);
}

void PulseTestServer::keepSinkPrompt(const QProcessEnvironment& env) {
    // While nothing records from it at a low latency, the null sink renders in blocks of up
    // to two seconds, so a new recording would hear nothing for that long. A quiet
    // low-latency reader keeps it prompt; the probe returns once that has taken effect.
    QProcessEnvironment withServer = env;
    // start()'s environment has no PULSE_SERVER, so without this the readers would reach the
    // session's server.
    withServer.insert(QStringLiteral("PULSE_SERVER"), address());
    const QStringList args{QStringLiteral("--raw"), QStringLiteral("--latency-msec=20"),
                           QStringLiteral("-d"), QStringLiteral("quorvane_feed.monitor")};
    // Kept for the server's life; kill() ends it, and the next start() replaces it.
    keepAlive_ = std::make_unique<ChildProcess>();
    keepAlive_->start(QStringLiteral("parec"), args, withServer.toStringList());
    // The probe is a second reader of the same monitor. Its first output shows that the sink now
    // renders in small blocks, and it goes out of scope when this returns. If it sees nothing
    // within 5 s, start() still succeeds.
    ChildProcess probe;
    if (probe.start(QStringLiteral("parec"), args, withServer.toStringList(),
                    ChildProcess::Output::capture))
        probe.waitForOutput(5000);
}

PulseTestServer::~PulseTestServer() {
    kill();
}

QString PulseTestServer::address() const {
    // The same socket path that start() writes into the script; it stays unchanged across
    // restart() because dir_ does.
    return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("pulse.sock"));
}

QString PulseTestServer::pactl(const QStringList& arguments, bool* ok) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), address());
    ChildProcess p;
    // Standard error is merged in; pactl writes nothing there when it succeeds.
    const bool started = p.start(QStringLiteral("pactl"), arguments, env.toStringList(),
                                 ChildProcess::Output::capture);
    // ok is true only when pactl started, finished within 10 s and exited with status 0; the
    // output is returned either way.
    const bool finished = started && p.waitForFinished(10000);
    if (ok)
        *ok = finished && p.exitedWithZero();
    return QString::fromUtf8(p.readAll()).trimmed();
}

// Each line of `pactl list short modules` is tab-separated, index first and name second. For
// example, "7\tmodule-null-sink\tsink_name=quorvane_feed ..." gives 7 for "module-null-sink". The
// first match wins.
int PulseTestServer::moduleIndex(const QString& moduleName) const {
    const QStringList lines =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
            .split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 2 && fields[1] == moduleName)
            return fields[0].toInt();
    }
    return -1;
}

// For name "usb" this loads the sink usb_feed, then the source usb remapping usb_feed.monitor.
// When the second load fails, the sink stays loaded and -1 is returned.
int PulseTestServer::addMicrophone(const QString& name, const QString& description) {
    bool ok = false;
    pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
           QStringLiteral("sink_name=") + name + QStringLiteral("_feed"),
           QStringLiteral("rate=48000"), QStringLiteral("channels=1")},
          &ok);
    if (!ok)
        return -1;
    const QString index =
        pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
               QStringLiteral("source_name=") + name,
               QStringLiteral("master=") + name + QStringLiteral("_feed.monitor"),
               QStringLiteral("source_properties=\"device.description='") + description +
                   QStringLiteral("'\"")},
              &ok);
    if (!ok)
        return -1;
    // Prompt like the first one (keepSinkPrompt).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), address());
    auto keepAlive = std::make_unique<ChildProcess>();
    keepAlive->start(QStringLiteral("parec"),
                     {QStringLiteral("--raw"), QStringLiteral("--latency-msec=20"),
                      QStringLiteral("-d"), name + QStringLiteral("_feed.monitor")},
                     env.toStringList());
    // Stored so that kill() ends this reader as well.
    moreKeepAlives_.push_back(std::move(keepAlive));
    // `pactl load-module` prints the new module's index, which moduleIndex() would also find.
    return index.toInt();
}

// rawFile carries no header, so rate and channels must match how it was written. For example, one
// second of 48 kHz mono is 48000 samples of 2 bytes, or 96000 bytes. sink may be a sink added by
// addMicrophone, such as usb_feed.
bool PulseTestServer::play(const QString& rawFile, int rate, int channels,
                           const QString& sink) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), address());
    return ChildProcess::run(QStringLiteral("pacat"),
                             {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                              QStringLiteral("--rate=%1").arg(rate),
                              QStringLiteral("--channels=%1").arg(channels), QStringLiteral("-d"),
                              sink, rawFile},
                             env.toStringList(), 60000);
}

// The destructor and restart() both come through here.
void PulseTestServer::kill() {
    if (keepAlive_)
        keepAlive_->kill();
    for (const auto& keepAlive : moreKeepAlives_)
        keepAlive->kill();
    if (daemon_)
        daemon_->kill();
    running_ = false;
}

} // namespace quorvane::test
