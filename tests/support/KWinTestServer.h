#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quorvane::test {

// A headless KWin (Wayland) for one test, on a session bus of its own (which also carries
// KWin's global shortcut service). It runs from a copy of the installed binary: the installed
// one carries a file capability that sandboxes refuse.
class KWinTestServer {
public:
    // withFakeInput: every client may use fake-input, as if its desktop entry asked for it.
    // windowRules: the text of KWin's window rules file (kwinrulesrc), when given. KWin keeps
    // its settings (and its shortcut service its keys) in a folder of this server's own.
    explicit KWinTestServer(bool withFakeInput = true, const QString& windowRules = {});
    ~KWinTestServer();

    // True when kwin_wayland is installed; tests skip without it.
    static bool isInstalled();
    // False (with KWin's output in errorText()) when it did not come up within 20 s.
    bool isRunning() const { return running_; }
    QString errorText() const;
    // The socket name to use as WAYLAND_DISPLAY (in XDG_RUNTIME_DIR).
    QString socketName() const { return socket_; }
    // The address of KWin's session bus.
    QString busAddress() const { return busAddress_; }
    // Gives the keyboard focus to the first window whose title contains `title`, through a
    // KWin script (Wayland has no other way for an outsider); false when the script could
    // not be run. Whether a window matched shows in the window's focus.
    bool activateWindow(const QString& title);

private:
    QTemporaryDir dir_;
    QProcess session_;
    QString socket_;
    QString busAddress_;
    qint64 kwinPid_ = 0;
    bool running_ = false;
    int scripts_ = 0;
};

} // namespace quorvane::test
