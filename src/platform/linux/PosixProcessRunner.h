#pragma once

#include "platform/ProcessRunner.h"

namespace quorvane {

// ProcessRunner with posix_spawn. Both output pipes are drained with poll() while
// the child runs, so a child that writes more than a pipe buffer never blocks.
class PosixProcessRunner final : public ProcessRunner {
public:
    ProcessResult run(const QString& program, const QStringList& arguments) override;
};

} // namespace quorvane
