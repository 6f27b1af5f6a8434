// Song titles and paths as text: folded into the printable ASCII that the
// overlay font draws, or made safe for a terminal's log lines (terminalSafe).
#pragma once

#include <string>

#include "system/terminal_text.h"  // terminalSafe, for the callers that print titles

// Latin letters lose their accents (a few become two letters), typographic
// quotes and dashes become ASCII, other symbols are dropped, control characters
// and bytes that are not UTF-8 become "?", and runs of spaces collapse into one.
std::string toAsciiTitle(const std::string& utf8);
