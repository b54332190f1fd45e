#pragma once

#include "platform/ProcessRunner.h"

#include <QList>
#include <functional>
#include <mutex>

namespace quorvane::test {

// A process runner that records each call and answers from a script, without
// starting anything. Unscripted calls answer "could not start".
class ScriptedProcessRunner final : public ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
    };
    using Script = std::function<ProcessResult(const Call&)>;

    ProcessResult run(const QString& program, const QStringList& arguments,
                      const ProcessCancellation* = nullptr) override {
        Script script;
        {
            std::lock_guard guard(mutex_);
            calls.append({program, arguments});
            script = this->script;
        }
        if (script)
            return script({program, arguments});
        ProcessResult notStarted;
        notStarted.startError = QStringLiteral("No such file or directory");
        return notStarted;
    }

    // A successful run that printed `out`.
    static ProcessResult exited(int status, QByteArray out = {}, QByteArray err = {}) {
        ProcessResult r;
        r.started = true;
        r.exitStatus = status;
        r.standardOutput = std::move(out);
        r.standardError = std::move(err);
        return r;
    }

    Script script;
    QList<Call> calls;

private:
    std::mutex mutex_;
};

} // namespace quorvane::test
