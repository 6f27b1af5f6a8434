// Well-frame decorations: the 38 FRAME styles around the 10 x 20 board, from
// plain outlines to comets, vines, lanterns and a scanner. Each frame they are
// rebuilt from small emissive boxes appended to the plate list; nothing is
// kept between frames. Plain CPU code: no GL call here.
#pragma once

#include <vector>

#include "game/vec3.h"
#include "renderer/board_instances.h"

struct Scene;

// FRAME values.
namespace frame_style {
constexpr int OUTLINE = 0;
constexpr int CORNERS = 1;
constexpr int WELL = 2;
constexpr int FLOOR = 3;
constexpr int GRID = 4;
constexpr int NONE = 5;
constexpr int PILLARS = 6;
constexpr int DOUBLE = 7;
constexpr int DOTTED = 8;
constexpr int GLOW_BASE = 9;
constexpr int TOP_BOTTOM = 10;
constexpr int TICKS = 11;
constexpr int SIDE_FADE = 12;
constexpr int UNDERLINE = 13;
constexpr int CORNER_DOTS = 14;
constexpr int RAILS = 15;
constexpr int DASHED = 16;
constexpr int DOT_PILLARS = 17;
constexpr int BRACKETS = 18;
constexpr int ARCH = 19;
constexpr int RULER = 20;
constexpr int CHEVRONS = 21;
constexpr int BEADS = 22;
constexpr int NEON_TUBE = 23;
constexpr int ZIGZAG = 24;
constexpr int LATTICE = 25;
constexpr int ORBIT = 26;
constexpr int PEDESTAL = 27;
constexpr int FILMSTRIP = 28;
constexpr int PIANO = 29;
constexpr int VINES = 30;
constexpr int CIRCUIT = 31;
constexpr int CRENELS = 32;
constexpr int WAVES = 33;
constexpr int STARS = 34;
constexpr int LANTERNS = 35;
constexpr int BRACES = 36;
constexpr int SCANNER = 37;
constexpr int COUNT = 38;
} // namespace frame_style

// Where the instances go: the plate list, and an offset added to every position.
struct DecorationTarget {
    std::vector<BlockInstance>& plate;
    Vec3 origin;
};

// One call's inputs.
struct DecorationContext {
    DecorationTarget target;
    Vec3 color;          // the frame colour, linear RGB
    const Scene& scene;  // the blended scene (NEON TUBE reads its pale)
    double time = 0.0;   // the renderer's time in seconds
};

// Appends one emissive box (params 2, 0, 0, blend) at origin + position, unless
// alpha <= 0.002. Blend 0 adds light on dark scenes; 1 covers what lies behind.
void pushInstance(const DecorationTarget& target, Vec3 position, Vec3 size, Vec3 color,
                  float alpha, float blend);

// A twinkling star's inputs; index counts the stars of one call from 0, so
// that each star keeps its own phase from frame to frame.
struct StarContext {
    const DecorationTarget& target;
    Vec3 color;
    float time = 0.0f;  // fmod(time, 1000) seconds
    int index = 0;
    float weight = 1.0f;
};

// One star of 13 boxes: a centre and four arms of three shrinking cubes.
void addStar(StarContext& star, float x, float y, float z, float size);

// A quarter-ellipse arc's inputs; side is -1 on the left, +1 on the right.
struct ArcContext {
    const DecorationTarget& target;
    Vec3 color;
    float side = 1.0f;
    float weight = 1.0f;
};

// Beads along the arc (cx + 0.24 side cos a, cy + 0.24 sin a) for a from a0 to a1.
void addArc(const ArcContext& arc, float cx, float cy, float z, float a0, float a1);

// Appends the decoration of one FRAME value at weight w (a factor of every
// alpha); NONE, values outside 0..37 and w <= 0 append nothing.
void buildFrameDecoration(const DecorationContext& context, int style, float w);
