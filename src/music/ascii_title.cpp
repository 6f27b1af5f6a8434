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

TerminalChar terminalCharAt(const std::string& text, size_t at) {
    auto byteAt = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byteAt(at);
    if (lead < 0x20 || lead == 0x7F) return {1, false};
    if (lead < 0x80) return {1, true};
    size_t length = 0;
    uint32_t code = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {1, false};
    }
    if (at + length > text.size()) return {1, false};
    for (size_t k = 1; k < length; ++k) {
        if ((byteAt(at + k) & 0xC0) != 0x80) return {1, false};
        code = (code << 6) | (byteAt(at + k) & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {1, false};
    return {length, code > 0x9F};
}

std::string terminalSafe(const std::string& text) {
    std::string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const TerminalChar c = terminalCharAt(text, i);
        if (c.printable) safe.append(text, i, c.length);
        else safe += '?';
        i += c.length;
    }
    return safe;
}
