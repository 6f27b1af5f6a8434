// The overlay pass: the programs' panels and texts drawn over the finished
// frame in the scene's colours, texts with a soft four-way outline. The
// colours and the layout into triangles touch no GL, so tests call them
// without a window.
#pragma once

#include <vector>

#include "game/scene.h"
#include "game/vec3.h"
#include "renderer/hud_text.h"

struct Renderer;

// The accent and text colours of a scene, gamma-encoded for the overlay.
struct OverlayColors {
    Vec3 accent;
    Vec3 text;
};
OverlayColors overlayColors(const Scene& scene);

// A panel's colour: its own, else the accent, else a grey that contrasts with the scene.
Vec3 panelColor(const HudPanel& panel, const OverlayColors& colors, float pale);

// Texts invert with the slow-motion look once its front has passed half way.
bool overlayInverted(bool slowMotionLook, float secondsSinceChange);

// The outline's distance in pixels: max(1, size / 2 rounded half away from zero).
int outlineOffset(float size);

// One draw of the pass: a run of the vertex list in one colour.
struct OverlayDraw {
    int first = 0;  // vertex index
    int count = 0;
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

// Fills r.overlayVertices (pixel x, y pairs) and r.overlayDraws with the
// panels, then each drawn text's outline and fill.
void layoutOverlay(Renderer& r, const std::vector<HudText>& texts);

// Draws the laid-out overlay into the bound framebuffer; blending must be on
// with SRC_ALPHA, ONE_MINUS_SRC_ALPHA.
void drawHud(Renderer& r, const std::vector<HudText>& texts);
