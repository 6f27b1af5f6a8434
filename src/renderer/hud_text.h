// The overlay's texts and rectangles, in framebuffer pixels with y growing
// downwards. The programs build them; the overlay pass draws them.
#pragma once

#include <string>

struct HudText {
    std::string text;      // printable ASCII; '\n' starts a new line
    float x = 0.0f;        // left edge; negative: right-aligned to width + x
    float y = 0.0f;        // top of the first line
    float size = 1.0f;     // pixels per font unit
    float alpha = 1.0f;    // 0..1; 0.01 or less is not drawn
    bool accent = false;   // the scene's accent colour, else its text colour
    bool centered = false; // x is the centre of the widest line
};

// An overlay rectangle (only the viewer's menu makes them).
struct HudPanel {
    float x = 0.0f;  // top-left corner
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    float alpha = 1.0f;     // drawn at any opacity
    bool accent = false;    // the scene's accent colour
    bool ownColor = false;  // r, g, b (display values); wins over accent
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};
