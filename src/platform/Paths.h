#pragma once

#include <QString>

namespace quorvane {

// Where things live for the current user. An empty string means "none".
class Paths {
public:
    virtual ~Paths() = default;

    // The per-user data folder (XDG_DATA_HOME); empty when it cannot be determined.
    virtual QString applicationSupportDirectory() const = 0;
    // The per-user configuration folder (XDG_CONFIG_HOME); empty when it cannot be determined.
    virtual QString configurationDirectory() const = 0;
    // The private temporary folder (mode 0700, owned by us), created on first use;
    // empty when no private folder can be made.
    virtual QString temporaryDirectory() const = 0;
    // The user's home folder; never empty.
    virtual QString homeDirectory() const = 0;
    // The user's desktop folder; empty when none.
    virtual QString desktopDirectory() const = 0;
    // The desktop's screenshot folder (Pictures/Screenshots); empty when none.
    virtual QString screenshotsDirectory() const = 0;
    // The running program's absolute path; empty when it cannot be read.
    virtual QString executablePath() const = 0;
    // The folder of the program's bundled resources (bundled runtimes are looked up
    // there first); empty when the program has none.
    virtual QString resourceDirectory() const = 0;
};

} // namespace quorvane
