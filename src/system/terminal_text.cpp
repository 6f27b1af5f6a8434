/*
 * Walks the text one terminal character at a time, copying each printable one as it stands and
 * writing "?" for each that is not, so an invalid byte becomes one "?" and a C1 control its whole
 * two bytes.
 */
#include "system/terminal_text.h"

#include <cstdint>

TerminalChar terminalCharAt(const std::string& text, size_t at) {
    auto byteAt = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byteAt(at);
    if (lead < 0x20 || lead == 0x7F) return {1, false};
    if (lead < 0x80) return {1, true};
    size_t length = 0;
    uint32_t code = 0, least = 0;
    // 0xC0 and 0xC1 fall to the else branch because they only begin overlong two-byte forms.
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
    // The decoded code point decides printability: C2 85 decodes to U+0085, a C1 control, giving
    // {2, false}.
    return {length, code > 0x9F};
}

std::string terminalSafe(const std::string& text) {
    std::string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const TerminalChar c = terminalCharAt(text, i);
        if (c.printable) safe.append(text, i, c.length);
        else safe += '?';
        // Length is at least 1, so the loop always advances.
        i += c.length;
    }
    return safe;
}
