#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

// The subcommands that only hand a request to the running program and print its answer.
// The `quorvane` command answers them itself before any library of the program is loaded
// (src/command), and the command-line library by the same rule. A new one is one more row
// here, its handling in AppDelegate::handleRemoteCommand and its line in HelpText.cpp.
// No Qt here: the `quorvane` command includes this.
// How long a later copy waits for the running instance's answer.
inline constexpr int remoteReplyTimeoutMs = 3000;

struct RemoteVerb {
    std::string_view name;
    int arguments; // the words that follow the name, exactly
};

inline constexpr RemoteVerb remoteVerbs[] = {
    {"toggle", 0},           {"start", 0},       {"stop", 0}, {"cancel", 0},
    {"paste-screenshot", 0}, {"preferences", 0},
};

// The request a command line (its words, the subcommand first) hands to the running
// program: the words joined by spaces. Absent unless the first word names a row and the
// right number of words follow it, none empty or holding a line break.
// verbs: the table to look in.
template <typename Word>
std::optional<std::string> remoteRequestFor(std::span<const Word> words,
                                            std::span<const RemoteVerb> verbs = remoteVerbs) {
    if (words.empty())
        return std::nullopt;
    for (const RemoteVerb& verb : verbs) {
        if (std::string_view(words[0]) != verb.name || int(words.size()) != verb.arguments + 1)
            continue;
        std::string request(verb.name);
        for (const Word& word : words.subspan(1)) {
            const std::string_view w(word);
            if (w.empty() || w.find_first_of("\r\n") != std::string_view::npos)
                return std::nullopt;
            request += ' ';
            request += w;
        }
        return request;
    }
    return std::nullopt;
}

} // namespace quorvane
