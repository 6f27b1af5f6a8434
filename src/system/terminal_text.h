// Text for a terminal's log lines: which characters would act on the terminal,
// and the text with each of them made harmless.
#pragma once

#include <cstddef>
#include <string>

// One character of a text as a terminal would take it: `length` bytes, and
// whether they print as they are. Not printable: the bytes below 32, 127, the
// C1 controls U+0080..U+009F (two bytes each), and a byte that starts no valid
// UTF-8 sequence (overlong forms, surrogates and code points past U+10FFFF
// included), one byte at a time.
struct TerminalChar {
    size_t length = 1;
    bool printable = true;
};
TerminalChar terminalCharAt(const std::string& text, size_t at);

// The text for a log line: its UTF-8 kept, every character that is not
// printable (above) written as one "?".
std::string terminalSafe(const std::string& text);
