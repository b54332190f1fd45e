#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace quorvane {

// The SHA-256 of everything in the open file fd (read from offset 0 with pread, in 1 MiB
// chunks), as 64 lower-case hexadecimal digits. Absent with the system's reason in `error`
// when a read fails, or with an empty `error` when `stopped` (asked before every chunk)
// said true. Any thread.
std::optional<QString> sha256Hex(int fd, QString* error = nullptr,
                                 const std::function<bool()>& stopped = {});

} // namespace quorvane
