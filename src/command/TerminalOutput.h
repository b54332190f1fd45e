#pragma once

#include <string>
#include <string_view>

namespace quorvane::command {

// TerminalText's rules without Qt, for what the `quorvane` command prints: the running
// program's replies and the channel's reasons.

// True for the characters TerminalText::isControl escapes.
bool isControl(char32_t c);
// bytes read as QString::fromUtf8 reads them: a byte order mark at the start is dropped and
// every byte that does not belong to a well-formed sequence is U+FFFD.
std::u32string decodeUtf8(std::string_view bytes);
std::string encodeUtf8(std::u32string_view text);
// TerminalText::printable(text) in UTF-8.
std::string printable(std::u32string_view text);

} // namespace quorvane::command
