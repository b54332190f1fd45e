#pragma once

#include <QElapsedTimer>

namespace quorvane::test {

// Spaces the toggles a test sends to the running program as a user's presses are spaced: the
// program ignores a toggle that comes within its debounce (AppDelegate::toggleDebounce) of the
// one it ran before. The test marks each toggle once it is answered and, before the next,
// waits for what is left of the debounce: nothing when that much time has passed already.
class ToggleSpacing {
public:
    // A toggle was answered just now (or may have been run just now).
    void sent() { since_.start(); }
    // Waits until a toggle sent now is past the debounce of the last one marked.
    void waitPastDebounce() const;

private:
    QElapsedTimer since_;
};

} // namespace quorvane::test
