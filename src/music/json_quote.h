// Text as a JSON string literal, for the review lines both programs print.
#pragma once

#include <string>

// The text in double quotes: a quote and a backslash escaped, valid UTF-8 kept,
// and what would act on a terminal escaped as \u00xx: bytes below 32, 127,
// the C1 controls U+0080..U+009F, and every byte outside a valid UTF-8
// sequence (as that byte's value), so that the result is always valid JSON
// and the line prints safely.
std::string jsonQuote(const std::string& text);
