#pragma once

#include <QProcess>
#include <QStringList>
#include <functional>

namespace quorvane::test {

// Runs Qt's event loop until done() holds or ms milliseconds have passed; returns done().
bool pumpEvents(const std::function<bool()>& done, int ms);
// Runs xdotool with the arguments; true when it exits with 0.
bool xdotool(const QStringList& arguments);

// The text window of the input tests, in a process of its own (target_window_main.cpp).
class TargetWindow {
public:
    ~TargetWindow();

    // Starts it and waits until it is shown with the keyboard focus.
    bool start();
    // Sends a command line and waits for the first reply line starting with replyPrefix.
    QString ask(const QString& command, const QString& replyPrefix);

    // Every line it has printed so far.
    QStringList lines();
    // Waits for a line equal to `line` at index `from` or later; its index, or -1.
    int waitForLine(const QString& line, int from, int ms = 3000);

    quint64 windowId = 0;
    qint64 pid = 0;

private:
    QProcess process_;
    QStringList lines_;
    QByteArray partial_;
};

} // namespace quorvane::test
