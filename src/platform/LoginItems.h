#pragma once

#include <QString>

namespace quorvane {

// Starting the program when the user logs in.
class LoginItems {
public:
    virtual ~LoginItems() = default;
    // Registers the running program to start at login; false with the reason in `error`.
    virtual bool registerMainApp(QString* error) = 0;
    // Removes the registration; removing a missing one succeeds; false with the reason.
    virtual bool unregisterMainApp(QString* error) = 0;
};

} // namespace quorvane
