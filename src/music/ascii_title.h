// Folding a UTF-8 song title into the printable ASCII that the overlay font draws.
#pragma once

#include <string>

// Latin letters lose their accents (a few become two letters), typographic
// quotes and dashes become ASCII, other symbols are dropped, control characters
// and bytes that are not UTF-8 become "?", and runs of spaces collapse into one.
std::string toAsciiTitle(const std::string& utf8);
