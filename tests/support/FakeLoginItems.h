/*
 * Stands in for the system's login item registration: each call is counted, and when fail is set
 * it reports "refused" and leaves registered unchanged.
 */
#pragma once

#include "platform/LoginItems.h"

namespace quorvane::test {

// Login items that only count what was asked of them.
class FakeLoginItems final : public LoginItems {
public:
    bool registerMainApp(QString* error) override {
        ++registrations;
        if (fail)
            *error = QStringLiteral("refused");
        else
            registered = true;
        // Returns the opposite of fail, so success and a change to registered always go together.
        return !fail;
    }
    bool unregisterMainApp(QString* error) override {
        ++unregistrations;
        if (fail)
            *error = QStringLiteral("refused");
        else
            registered = false;
        return !fail;
    }

    bool registered = false;
    bool fail = false;
    int registrations = 0;
    int unregistrations = 0;
};

} // namespace quorvane::test
