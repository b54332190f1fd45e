#pragma once

#include <functional>

namespace quorvane::test {

// Checks done() every couple of milliseconds until it holds or `ms` milliseconds have
// passed, running this thread's Qt event loop in between when it is the application's
// thread (so sockets, processes and windows make progress); returns done(). For real
// components only: timing rules run on FakeMainQueue's virtual time.
bool waitUntil(const std::function<bool()>& done, int ms = 10000);

} // namespace quorvane::test
