#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quorvane::test {

// Runs xdotool with the arguments; true when it exits with 0.
bool xdotool(const QStringList& arguments);

// The text window of the input and end-to-end tests, in a process of its own
// (programs/target_window_main.cpp).
class TargetWindow {
public:
    // The program to run: the text window unless another one speaking the same lines is given
    // (the image window of the screenshot tests).
    explicit TargetWindow(QString program = {});
    ~TargetWindow();

    // Starts it with the arguments and waits until it is shown with the keyboard focus.
    bool start(const QStringList& arguments = {});
    // Sends a command line and waits for the first reply line starting with replyPrefix.
    QString ask(const QString& command, const QString& replyPrefix);

    // Every line it has printed so far.
    QStringList lines();
    // Waits for a line equal to `line` at index `from` or later; its index, or -1.
    int waitForLine(const QString& line, int from, int ms = 3000);
    // Presses F12 (which the window ignores) on the focused window and waits until the
    // window reports it, so all input sent to it before has been handled; false when the
    // key did not arrive within 5 s.
    bool settle();

    quint64 windowId = 0;
    qint64 pid = 0;

private:
    QString program_;
    QProcess process_;
    QStringList lines_;
    QByteArray partial_;
};

} // namespace quorvane::test
