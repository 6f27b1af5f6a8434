#include "music/ascii_title.h"

#include <cstdint>

namespace {

// U+00C0..U+00FF and U+0100..U+017F, letter by letter. In the first table 'x'
// and '/' stand for the multiplication and division signs, which are dropped.
constexpr char LATIN1[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
constexpr char LATIN_EXTENDED_A[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSs"
    "SsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof LATIN1 - 1 == 0x40);
static_assert(sizeof LATIN_EXTENDED_A - 1 == 0x80);

// A code point from a sequence of two or three bytes.
void appendFolded(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        // Only an overlong or broken sequence lands here (the continuation
        // bytes are not checked): never let it make a control character.
        out += '?';
    } else if (cp >= 0xC0 && cp <= 0xFF) {
        if (cp == 0xC6) out += "AE";
        else if (cp == 0xE6) out += "ae";
        else if (cp == 0xDF) out += "ss";
        else if (cp != 0xD7 && cp != 0xF7) out += LATIN1[cp - 0xC0];
    } else if (cp >= 0x100 && cp <= 0x17F) {
        out += LATIN_EXTENDED_A[cp - 0x100];
    } else if (cp == 0x2018 || cp == 0x2019) {
        out += '\'';
    } else if (cp == 0x201C || cp == 0x201D) {
        out += '"';
    } else if (cp == 0x2013 || cp == 0x2014) {
        out += '-';
    } else if (cp == 0x2026) {
        out += "...";
    }
    // Everything else (U+0080..U+00BF, symbols, other scripts) writes nothing.
}

} // namespace

std::string toAsciiTitle(const std::string& utf8) {
    std::string folded;
    folded.reserve(utf8.size());
    const size_t n = utf8.size();
    auto byteAt = [&](size_t k) { return static_cast<uint8_t>(utf8[k]); };
    size_t i = 0;
    while (i < n) {
        const uint8_t b = byteAt(i);
        if (b < 0x20 || b == 0x7F) {
            folded += '?';  // control characters (tab, newline, escape) never reach a terminal
            i += 1;
        } else if (b < 0x80) {
            // A space only when the text so far does not end in one.
            if (b != ' ' || folded.empty() || folded.back() != ' ') folded += static_cast<char>(b);
            i += 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < n) {
            appendFolded((uint32_t(b & 0x1F) << 6) | (byteAt(i + 1) & 0x3F), folded);
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < n) {
            appendFolded((uint32_t(b & 0x0F) << 12) | (uint32_t(byteAt(i + 1) & 0x3F) << 6) |
                             (byteAt(i + 2) & 0x3F),
                         folded);
            i += 3;
        } else if ((b & 0xF8) == 0xF0 && i + 3 < n) {
            i += 4;  // four-byte code points (emoji and the like) are dropped
        } else {
            folded += '?';  // a stray continuation byte, a cut-off sequence, 0xF8..0xFF
            i += 1;
        }
    }
    return folded;
}
