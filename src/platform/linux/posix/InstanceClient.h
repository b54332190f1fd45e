#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace quorvane {

// The sending half of the instance channel (LocalInstanceChannel), without Qt: the
// `quorvane` command runs it before any library of the program is loaded, and
// LocalInstanceChannel::send is this. A request is one line "quorvane1 COMMAND\n"; the
// reply one line.
namespace InstanceClient {

// The longest request line the instance reads, newline excluded.
inline constexpr int maxLine = 256;

struct Answer {
    enum class Status {
        answered,      // `text` is the reply line, without its newline, as sent (bytes)
        notRunning,    // no instance holds the channel
        notResponding, // an instance holds the channel but gave no answer in time
        refused,       // the folder or the peer is not ours; `text` says why
    };
    Status status = Status::notRunning;
    std::string text;
};

// $XDG_RUNTIME_DIR/quorvane, else /tmp/quorvane-UID.
std::string defaultFolder();
std::string socketPath(const std::string& folder);
// Sends command (no newline in it) to the instance serving in folder and waits up to
// timeoutMs for its reply; never fails otherwise: the status says what happened.
Answer send(const std::string& folder, std::string_view command, int timeoutMs);
// The user id of the process at the other end of the Unix socket fd; absent when the
// system cannot say (not a Unix socket).
std::optional<uid_t> peerUid(int fd);

} // namespace InstanceClient
} // namespace quorvane
