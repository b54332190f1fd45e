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

    std::optional<RunningApplication> frontmost;
    bool activationFails = false;
    bool openFails = false;
    std::vector<RunningApplication> activations;
    std::vector<QUrl> opened;
};

} // namespace quorvane::test
