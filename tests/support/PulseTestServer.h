#pragma once

#include "ChildProcess.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace quorvane::test {

// A private PulseAudio server for one test, laid out like the test session's: the null
// sink "quorvane_feed" (48 kHz mono) whose monitor is remapped as the default source
// "quorvane_mic". Tests that unload sources or kill the server use their own so they
// cannot disturb tests running beside them.
class PulseTestServer {
public:
    enum class Layout { microphone, monitorOnly, empty };

    // True when the test session provides PulseAudio (PULSE_SERVER is set).
    static bool sessionHasPulse();

    explicit PulseTestServer(Layout layout = Layout::microphone);
    ~PulseTestServer();

    // False (with the server's log in errorText()) when the server did not come up.
    bool isRunning() const { return running_; }
    QString errorText() const { return error_; }
    // The address to connect to ("unix:/...").
    QString address() const;

    // Runs pactl with the arguments against this server; its standard output, trimmed.
    QString pactl(const QStringList& arguments, bool* ok = nullptr) const;
    // The index of the first loaded module with this name, or -1.
    int moduleIndex(const QString& moduleName) const;
    // Plays a raw signed 16-bit little-endian file into quorvane_feed (or the sink named
    // `sink`) at real-time pace; returns when it has been played.
    bool play(const QString& rawFile, int rate, int channels,
              const QString& sink = QStringLiteral("quorvane_feed")) const;
    // Adds a microphone laid out like quorvane_mic: the null sink NAME_feed whose monitor is
    // remapped as the source NAME with this description; not the default. Its remap module's
    // index, or -1 when it could not be loaded.
    int addMicrophone(const QString& name, const QString& description);
    // Ends the server abruptly.
    void kill();
    // Ends the server abruptly and starts a fresh one on the same address and layout;
    // false (with the log in errorText()) when it did not come up.
    bool restart();

private:
    void start();
    void keepSinkPrompt(const QProcessEnvironment& env);

    QTemporaryDir dir_;
    Layout layout_;
    std::unique_ptr<ChildProcess> daemon_;
    std::unique_ptr<ChildProcess> keepAlive_;
    std::vector<std::unique_ptr<ChildProcess>> moreKeepAlives_;
    bool running_ = false;
    QString error_;
};

} // namespace quorvane::test
