#pragma once

#include "platform/Workspace.h"

#include <vector>

namespace quorvane::test {

// A desktop whose front application the test sets; it records activations and opened URLs.
class FakeWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() const override { return frontmost; }
    bool activate(const RunningApplication& application) override {
        activations.push_back(application);
        if (activationFails)
            return false;
        frontmost = application;
        return true;
    }
    bool openURL(const QUrl& url) override {
        opened.push_back(url);
        return !openFails;
    }

    // Starts the first command whose program the test listed in `installedPrograms`.
    bool startFirstAvailable(const QList<QStringList>& commands) override {
        for (const QStringList& command : commands) {
            if (!command.isEmpty() && installedPrograms.contains(command.front())) {
                started.push_back(command);
                return true;
            }
        }
        return false;
    }

    std::optional<RunningApplication> frontmost;
    bool activationFails = false;
    bool openFails = false;
    std::vector<RunningApplication> activations;
    std::vector<QUrl> opened;
    QStringList installedPrograms;
    std::vector<QStringList> started;
};

} // namespace quorvane::test
