#pragma once

#include "platform/Paths.h"

#include <QString>
#include <mutex>

namespace quorvane {

// Paths from the XDG base directories. The private temporary folder is
// $XDG_RUNTIME_DIR/quorvane (mode 0700), or a mkdtemp folder under /tmp that is
// removed again, if empty, when this object goes.
class XdgPaths final : public Paths {
public:
    XdgPaths();
    ~XdgPaths() override;

    QString applicationSupportDirectory() const override;
    QString configurationDirectory() const override;
    QString temporaryDirectory() const override;
    QString homeDirectory() const override;
    QString desktopDirectory() const override;
    QString screenshotsDirectory() const override;
    QString executablePath() const override;
    QString resourceDirectory() const override;

    // Makes (or checks) a private folder: an existing one must be a real folder owned by
    // us; its mode is set to 0700. Returns false with the reason in `error`.
    static bool ensurePrivateDirectory(const QString& path, QString* error);

private:
    mutable std::mutex mutex_;
    mutable QString temporary_;
    mutable bool madeTemporary_ = false;
};

} // namespace quorvane
