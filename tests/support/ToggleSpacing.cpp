#include "ToggleSpacing.h"

#include "WaitUntil.h"
#include "app/AppDelegate.h"

namespace quorvane::test {

void ToggleSpacing::waitPastDebounce() const {
    if (!since_.isValid())
        return;
    // The program read its clock before it answered, so time counted from the answer is
    // never more than the program's own; a few milliseconds cover the clocks' rounding.
    const qint64 debounceMs = qint64(AppDelegate::toggleDebounce * 1000) + 5;
    waitUntil([&] { return since_.elapsed() > debounceMs; }, int(debounceMs) + 1000);
}

} // namespace quorvane::test
