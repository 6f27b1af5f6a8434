// An overlay text handed to the renderer each frame, in framebuffer pixels with
// y growing downwards. The programs build the list; the overlay pass draws it.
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
