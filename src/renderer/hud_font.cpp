#include "renderer/hud_font.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace {

// The library keeps its spacing in a static of this file: set before each use.
constexpr float SPACING = 0.5f;

} // namespace

HudFont::HudFont() : buffer(HUD_FONT_BUFFER_BYTES / sizeof(HudQuad)) {}

const char* HudFont::clean(std::string_view text) {
    cleaned.assign(text);
    // The library indexes its glyph table with the byte through a signed char:
    // anything it has no glyph for would read outside the table.
    for (char& c : cleaned) {
        const auto byte = static_cast<unsigned char>(c);
        if (c != '\n' && (byte < 32 || byte > 126)) c = '?';
    }
    return cleaned.c_str();
}

const HudQuad* HudFont::layout(std::string_view text, int& quads) {
    stb_easy_font_spacing(SPACING);
    quads = stb_easy_font_print(0.0f, 0.0f, const_cast<char*>(clean(text)), nullptr, buffer.data(),
                                static_cast<int>(buffer.size() * sizeof(HudQuad)));
    return buffer.data();
}

float HudFont::width(std::string_view text) {
    stb_easy_font_spacing(SPACING);
    return static_cast<float>(stb_easy_font_width(const_cast<char*>(clean(text))));
}
