#pragma once

#include <QString>
#include <QTextStream>

namespace quorvane {

struct Platform;

// `quorvane download ID`: downloads and verifies one model without a window. On a terminal
// it draws a progress bar (bytes, rate, time left); otherwise it prints a line per tenth.
// SIGINT, SIGTERM and SIGHUP cancel it, leaving nothing behind, and end the process by the
// same signal. A model already downloaded is left as it is unless `force`; a forced download
// replaces it only once the new one is verified. Returns the exit status: 0 downloaded (or
// already there), 1 failed (the message is on `err`), e.g. while another copy of the program
// downloads the same model.
int runDownloadCommand(Platform& platform, const QString& id, bool force, QTextStream& out,
                       QTextStream& err, bool outIsTerminal);

// The progress bar line, e.g. "[######------]  45%  12.3 MB / 32.2 MB  5.1 MB/s  0:04 left";
// total <= 0 means the length is unknown.
QString downloadProgressLine(qint64 written, qint64 total, double seconds);

} // namespace quorvane
