#pragma once

#include <QString>
#include <QTextStream>

namespace quorvane {

struct Platform;

// `quorvane download ID`: downloads and verifies one model without a window. On a terminal
// it draws a progress bar (bytes, rate, time left); otherwise it prints a line per tenth.
// SIGINT, SIGTERM and SIGHUP cancel it, leaving nothing behind, and end the process by the
// same signal. Returns the exit status: 0 downloaded, 1 failed (the message is on `err`).
int runDownloadCommand(Platform& platform, const QString& id, QTextStream& out, QTextStream& err,
                       bool outIsTerminal);

// The progress bar line, e.g. "[######------]  45%  12.3 MB / 32.2 MB  5.1 MB/s  0:04 left";
// total <= 0 means the length is unknown.
QString downloadProgressLine(qint64 written, qint64 total, double seconds);

} // namespace quorvane
