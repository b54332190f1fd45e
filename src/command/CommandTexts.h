#pragma once

#include <span>
#include <string_view>

namespace quorvane::command {

// What the `quorvane` command prints or checks without Qt, made at build time from the
// program's own code by `quorvane-assets command-texts` (CommandLine, TerminalText, the model
// catalog), so it never differs from what the command-line library would say.

struct CodePointRange {
    char32_t first;
    char32_t last;
};

extern const std::string_view helpText;    // CommandLine::usage()
extern const std::string_view versionText; // CommandLine::versionText()
// The characters TerminalText::isControl escapes, in ascending ranges.
extern const std::span<const CodePointRange> controlCharacters;
// The catalog's model ids.
extern const std::span<const std::string_view> modelIds;

} // namespace quorvane::command
