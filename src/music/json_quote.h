// Text as a JSON string literal, for the review lines both programs print.
#pragma once

#include <string>

// The text in double quotes: a quote and a backslash escaped, bytes below 32
// as \u00xx, valid UTF-8 kept, and every byte outside a valid UTF-8 sequence
// as \u00xx too, so that the result is always valid JSON.
std::string jsonQuote(const std::string& text);
