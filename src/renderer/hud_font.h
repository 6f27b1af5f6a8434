// The overlay's stroke font: stb_easy_font's axis-aligned bars, laid out and
// measured with a character spacing of 0.5 font units. Every layout and
// measurement of overlay text goes through here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One bar of a laid-out text: four corners in font units (y down), in order.
struct HudQuad {
    struct Corner {
        float x;
        float y;
        float z;
        unsigned char color[4];
    } corners[4];
};
static_assert(sizeof(HudQuad) == 64);

constexpr int HUD_FONT_BUFFER_BYTES = 200000;  // 3125 bars

class HudFont {
public:
    HudFont();
    // The bars of text laid out at (0, 0), lines 12 units apart; a text of more
    // bars than the buffer holds is cut off. The pointer stays valid until the
    // next call.
    const HudQuad* layout(std::string_view text, int& quads);
    // Width of the widest line in font units (advances plus spacing, rounded up).
    float width(std::string_view text);

private:
    // The text as the font can take it: a byte outside 32..126 (but '\n') is '?'.
    const char* clean(std::string_view text);

    std::string cleaned;
    std::vector<HudQuad> buffer;
};
