/*
 * Builds a JSON string literal from raw bytes, one terminal character at a time: printable ones
 * copied whole, the rest escaped.
 */
#include "music/json_quote.h"

#include <cstdio>

#include "music/ascii_title.h"

namespace {

void appendEscaped(std::string& out, unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
    out += buffer;
}

} // namespace

std::string jsonQuote(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // For a two-byte unprintable character, the code point is rebuilt from the lead byte's low
        // five bits and the next byte's low six, so C2 85 gives 0x85.
        const TerminalChar c = terminalCharAt(text, i);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (c.printable) {
            out.append(text, i, c.length);
        } else if (c.length == 2) {
            // A C1 control, escaped as its code point.
            appendEscaped(out, ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu));
        } else {
            appendEscaped(out, byte);
        }
        i += c.length;
    }
    out += '"';
    return out;
}
