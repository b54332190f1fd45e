#pragma once

#include "platform/Paths.h"

#include <QTemporaryDir>

namespace quorvane::test {

// Paths inside a fresh temporary folder that is removed with the object. Every
// folder can be changed by the test; an empty value means "none".
class FakePaths final : public Paths {
public:
    FakePaths();

    QString applicationSupportDirectory() const override { return applicationSupport; }
    QString configurationDirectory() const override { return configuration; }
    QString temporaryDirectory() const override { return temporary; }
    QString homeDirectory() const override { return home; }
    QString desktopDirectory() const override { return desktop; }
    QString screenshotsDirectory() const override { return screenshots; }
    QString executablePath() const override { return executable; }
    QString resourceDirectory() const override { return resources; }

    // The temporary root all defaults live under.
    QString root() const { return root_.path(); }

    QString applicationSupport, configuration, temporary, home, desktop, screenshots, executable,
        resources;

private:
    QTemporaryDir root_;
};

} // namespace quorvane::test
