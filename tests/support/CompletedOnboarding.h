#pragma once

#include <QProcessEnvironment>

namespace quorvane::test {

// Makes the program started with `env` begin as a user who has finished the first-run window:
// writes "onboardingComplete" into the settings file under env's XDG_CONFIG_HOME (or
// HOME/.config), keeping what the file already holds. False when it could not be written.
bool markOnboardingComplete(const QProcessEnvironment& env);

} // namespace quorvane::test
