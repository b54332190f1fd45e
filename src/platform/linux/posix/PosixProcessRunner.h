#pragma once

#include "platform/ProcessRunner.h"

namespace quorvane {

// ProcessRunner with posix_spawn. Both output pipes are drained with poll() while
// the child runs, so a child that writes more than a pipe buffer never blocks. A cancelled
// run sends SIGTERM to the child's process group, and SIGKILL after a grace period.
class PosixProcessRunner final : public ProcessRunner {
public:
    ProcessResult run(const QString& program, const QStringList& arguments,
                      const ProcessCancellation* cancellation = nullptr) override;

    // How long a cancelled program has between SIGTERM and SIGKILL.
    static constexpr int terminationGraceMs = 1000;
};

} // namespace quorvane
