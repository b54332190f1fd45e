/*
 * Turns text into something a terminal can show safely. decodeUtf8 reads bytes the way Qt does,
 * with each malformed byte becoming U+FFFD. printable replaces each character that isControl
 * reports with a hex escape. encodeUtf8 writes the result back as UTF-8. isControl searches the
 * build-time controlCharacters table, which must hold ascending ranges that do not overlap.
 */
#include "command/TerminalOutput.h"

#include "command/CommandTexts.h"

#include <algorithm>

namespace quorvane::command {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The length of the well-formed sequence at the start of bytes (its value in *c); 0 when
// the first byte starts none.
size_t wellFormed(std::string_view bytes, char32_t* c) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) {
        *c = lead;
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range (RFC 3629)
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        *c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        *c = lead & 0x0F;
        // Per RFC 3629, a second byte of at least 0xA0 after 0xE0 rules out overlong forms, and at
        // most 0x9F after 0xED rules out surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        *c = lead & 0x07;
        // After 0xF0 the second byte is at least 0x90, which rules out overlong forms; after 0xF4
        // it is at most 0x8F, which caps values at U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A truncated tail such as "\xE2\x82" fails here, and decodeUtf8 then gives one U+FFFD per
    // byte.
    if (bytes.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = at(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        *c = (*c << 6) | (next & 0x3F);
    }
    return length;
}

// Writes at least width digits, with leading zeros. For example, 0x7 with width 2 gives "07", and
// 0x2028 with width 4 gives "2028".
void appendHex(std::string& out, char32_t value, int width) {
    int digits = 1;
    while (digits < 8 && (value >> (4 * digits)) != 0)
        ++digits;
    for (int i = std::max(digits, width) - 1; i >= 0; --i)
        out += "0123456789ABCDEF"[(value >> (4 * i)) & 0xF];
}

} // namespace

// upper_bound finds the first range starting above c, so the range before it is the last one
// starting at or below c. With ranges {1,3} and {7,9}, c=8 lands in {7,9} (true), and c=5 falls
// after {1,3} (false).
bool isControl(char32_t c) {
    const auto after =
        std::upper_bound(controlCharacters.begin(), controlCharacters.end(), c,
                         [](char32_t v, const CodePointRange& r) { return v < r.first; });
    return after != controlCharacters.begin() && c <= std::prev(after)->last;
}

std::u32string decodeUtf8(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::u32string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        const size_t n = wellFormed(bytes, &c);
        text += n ? c : kReplacement;
        // Only one byte is skipped after a failure, so the next byte gets its own chance to start
        // a sequence.
        bytes.remove_prefix(n ? n : 1);
    }
    return text;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string printable(std::u32string_view text) {
    std::u32string shown;
    std::string hex;
    for (const char32_t c : text) {
        if (!isControl(c)) {
            shown += c;
            continue;
        }
        hex.clear();
        appendHex(hex, c, c < 0x80 ? 2 : 4);
        const std::string escaped = c < 0x80 ? "\\x" + hex : "\\u{" + hex + "}";
        shown.append(escaped.begin(), escaped.end());
    }
    return encodeUtf8(shown);
}

} // namespace quorvane::command
