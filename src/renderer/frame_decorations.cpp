/*
 * Builds a frame decoration around the board out of boxes; every box leaves through pushInstance,
 * which adds the target's origin and appends one plate instance. buildFrameDecoration selects a
 * style with a switch and hands each style function a Pen holding the target, colour and weight;
 * the bar, sideBars and cube helpers all reduce to box, so the weight scales every alpha. Curved,
 * beaded styles sample a parametric path and drop a cube every spacing units through walkBeads.
 * addStar and addArc are also used from outside, through their own contexts, and StarContext's
 * index counter is the only state that changes between calls. The animated styles read the time.
 */
#include "renderer/frame_decorations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "game/scene.h"
#include "renderer/render_math.h"
#include "renderer/vec2.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float SIDE_X = 5.15f;  // the side lines, 0.15 outside the board
constexpr float EDGE_Y = 10.15f; // the bottom and top lines
constexpr float LINE = 0.07f;    // the standard line thickness
constexpr float FRAME_LENGTH = 20.3f;
// 2 * (10.3 + 20.3): the bottom and top lines are 10.3 long (2 * SIDE_X) and each side is 20.3 (2
// * EDGE_Y).
constexpr double PERIMETER = 61.2;  // walked by ORBIT's comets
// Wrapping the double clock before the cast to float keeps the float's fractional precision from
// shrinking as the time grows.
constexpr double TIME_WRAP = 1000.0;  // the animated styles' clocks wrap here
constexpr int PATH_STEPS = 600;  // samples of a beaded path

// One style's drawing state: where boxes go, their colour and the weight that
// multiplies every alpha (written below as factors of it).
struct Pen {
    // Held by reference, so a Pen must not outlive the DecorationTarget it was made from; each one
    // lasts for a single buildFrameDecoration call.
    const DecorationTarget& target;
    Vec3 color;
    float w;
};

// blend goes to pushPlateInstance unchanged; among the styles only pedestal passes a non-zero
// value.
void box(const Pen& pen, Vec3 position, Vec3 size, float alpha, float blend = 0.0f) {
    pushInstance(pen.target, position, size, pen.color, alpha * pen.w, blend);
}

// A box at (x, y, 0) of size (sx, sy, sz).
void bar(const Pen& pen, float x, float y, float sx, float sy, float alpha, float sz = LINE) {
    box(pen, {x, y, 0.0f}, {sx, sy, sz}, alpha);
}

// The bar at -x (left), then mirrored at +x (right).
void sideBars(const Pen& pen, float x, float y, float sx, float sy, float alpha,
              float sz = LINE) {
    bar(pen, -x, y, sx, sy, alpha, sz);
    bar(pen, x, y, sx, sy, alpha, sz);
}

void cube(const Pen& pen, float x, float y, float size, float alpha) {
    box(pen, {x, y, 0.0f}, {size, size, size}, alpha);
}

// A beaded path: pointAt(i) for i = 0..steps is walked from i = 1, and
// placeBead(i, point) is called wherever the distance walked since the last
// bead reaches spacing; the sum then restarts at 0. A bead at the start is
// the caller's.
template <typename PointAt, typename PlaceBead>
void walkBeads(int steps, float spacing, PointAt pointAt, PlaceBead placeBead) {
    // The start point is only used as the origin of the first distance; no bead goes there.
    Vec2 last = pointAt(0);
    float walked = 0.0f;
    for (int i = 1; i <= steps; ++i) {
        const Vec2 p = pointAt(i);
        const Vec2 d = p - last;
        walked += std::sqrt(d.x * d.x + d.y * d.y);
        last = p;
        // Resetting to 0 instead of subtracting spacing drops the overshoot, so beads sit at least
        // spacing apart along the sampled path, rounded up to whole samples. A last stretch
        // shorter than spacing gets no bead.
        if (walked >= spacing) {
            placeBead(i, p);
            walked = 0.0f;
        }
    }
}

// Gives 0..1 for i = 0..steps; steps must not be 0.
float fraction(int i, int steps) { return static_cast<float>(i) / static_cast<float>(steps); }

// The four outline lines: sides of length sideLength, bottom and top of
// length width, all size thick.
void outline(const Pen& pen, float sideLength, float width, float thick, float alpha) {
    // thick is both the lines' width and their depth; the sides sit at x = ±SIDE_X and the bottom
    // and top at y = ±EDGE_Y.
    sideBars(pen, SIDE_X, 0.0f, thick, sideLength, alpha, thick);
    bar(pen, 0.0f, -EDGE_Y, width, thick, alpha, thick);
    bar(pen, 0.0f, EDGE_Y, width, thick, alpha, thick);
}

// OUTLINE, also the inner outline of DOUBLE.
void outlineStyle(const Pen& pen) {
    // 20.37 is 2 * EDGE_Y + LINE and 10.3 is 2 * SIDE_X; the top line is drawn at half alpha.
    sideBars(pen, SIDE_X, 0.0f, LINE, 20.37f, 1.0f);
    bar(pen, 0.0f, -EDGE_Y, 10.3f, LINE, 1.0f);
    bar(pen, 0.0f, EDGE_Y, 10.3f, LINE, 0.5f);
}

// Each corner gets two 1.5-long pieces: a vertical one on the side line centred 9.4 from the
// middle (spanning 8.65..10.15) and a horizontal one on the edge line centred at 4.4 (spanning
// 3.65..5.15).
void corners(const Pen& pen) {
    for (float sy : {-1.0f, 1.0f}) {
        for (float sx : {-1.0f, 1.0f}) {
            bar(pen, sx * SIDE_X, sy * 9.4f, LINE, 1.5f, 1.0f);
            bar(pen, sx * 4.4f, sy * EDGE_Y, 1.5f, LINE, 1.0f);
        }
    }
}

// 21 × 11 = 231 small dots, one on every integer point from x = -5..5 and y = -10..10, set back at
// z = -0.58.
void grid(const Pen& pen) {
    for (int y = -10; y <= 10; ++y) {
        for (int x = -5; x <= 5; ++x) {
            box(pen, {static_cast<float>(x), static_cast<float>(y), -0.58f}, {0.07f, 0.07f, 0.01f},
                0.1f);
        }
    }
}

// 41 cubes per side, 0.5 apart from y = -10.15 to 9.85, and 21 along the bottom from x = -5.15 to
// 4.85.
void dotted(const Pen& pen) {
    for (int k = 0; k <= 40; ++k) {
        const float y = -EDGE_Y + 0.5f * static_cast<float>(k);
        cube(pen, -SIDE_X, y, 0.1f, 1.0f);
        cube(pen, SIDE_X, y, 0.1f, 1.0f);
    }
    for (int k = 0; k <= 20; ++k) cube(pen, -SIDE_X + 0.5f * static_cast<float>(k), -EDGE_Y, 0.1f, 1.0f);
}

void ticks(const Pen& pen) {
    // Ticks sit on integer y from -10 to 10; every fifth one is 0.6 long instead of 0.3, and each
    // is moved outward by half its length.
    for (int k = 0; k <= 20; ++k) {
        const float m = k % 5 == 0 ? 0.6f : 0.3f;
        sideBars(pen, SIDE_X + 0.5f * m, static_cast<float>(k - 10), m, 0.056f, 0.8f);
    }
    bar(pen, 0.0f, -EDGE_Y, 10.3f, LINE, 0.6f);
}

void sideFade(const Pen& pen) {
    // Ten segments 1.98 long on a 2.03 pitch fill the 20.3 side; their alpha falls from 1.0 at the
    // bottom to 0.1 at the top (k = 9).
    for (int k = 0; k < 10; ++k) {
        const float y = -EDGE_Y + 2.03f * static_cast<float>(k) + 1.015f;
        sideBars(pen, SIDE_X, y, LINE, 1.98f, 1.0f - fraction(k, 10));
    }
    bar(pen, 0.0f, -EDGE_Y, 10.3f, LINE, 1.0f);
}

void dashed(const Pen& pen) {
    // 25 dashes per side on a 0.8 pitch from y = -9.85, and 13 along the bottom from x = -4.85 to
    // 4.75.
    for (int k = 0; k <= 24; ++k) sideBars(pen, SIDE_X, -9.85f + 0.8f * static_cast<float>(k), LINE, 0.4f, 1.0f);
    for (int k = 0; k <= 12; ++k) bar(pen, -4.85f + 0.8f * static_cast<float>(k), -EDGE_Y, 0.4f, LINE, 1.0f);
}

// Fully bright along the board, fading out between |y| = 10.15 and 30.
void dotPillars(const Pen& pen) {
    // 115 cubes per side, 0.7 apart, from y = -40 to 39.8.
    for (int k = 0; k <= 114; ++k) {
        const float y = -40.0f + 0.7f * static_cast<float>(k);
        // The divisor 19.85 is 30 - EDGE_Y, so the argument reaches 1 at |y| = 30.
        const float alpha = 1.0f - smoothstep(0.0f, 1.0f, (std::fabs(y) - EDGE_Y) / 19.85f);
        cube(pen, -SIDE_X, y, 0.1f, alpha);
        cube(pen, SIDE_X, y, 0.1f, alpha);
    }
}

void brackets(const Pen& pen) {
    // Long side bars at x = ±5.45, with short arms (1.209 wide) at y = ±10.45 turning in towards
    // the board; the top arms are drawn at 0.75 alpha.
    constexpr float T = 0.091f;
    sideBars(pen, 5.45f, 0.0f, T, 20.991f, 1.0f, T);
    sideBars(pen, 4.8f, 10.45f, 1.209f, T, 0.75f, T);
    sideBars(pen, 4.8f, -10.45f, 1.209f, T, 1.0f, T);
}

// Side bars, a bottom bar and a beaded half-ellipse over the top, brightest
// where it meets the bars.
void arch(const Pen& pen) {
    constexpr float T = 0.063f;
    sideBars(pen, SIDE_X, 0.0f, T, FRAME_LENGTH, 1.0f, T);
    bar(pen, 0.0f, -EDGE_Y, 10.363f, T, 0.6f, T);
    constexpr int STEPS = 400;
    // theta runs from PI down to 0, so the walk goes left to right: (-5.15, 10.15) at i = 0, the
    // peak (0, 11.3) at i = 200, and (5.15, 10.15) at i = 400.
    const auto theta = [](int i) { return (1.0f - fraction(i, STEPS)) * PI; };
    walkBeads(
        STEPS, 0.04725f,
        [&](int i) {
            const float t = theta(i);
            return Vec2{SIDE_X * std::cos(t), EDGE_Y + 1.15f * std::sin(t)};
        },
        [&](int i, Vec2 p) { cube(pen, p.x, p.y, T, 0.75f + 0.25f * std::fabs(std::cos(theta(i)))); });
}

void ruler(const Pen& pen) {
    for (float s : {-1.0f, 1.0f}) {
        bar(pen, s * 5.27f, 0.0f, 0.049f, FRAME_LENGTH, 0.8f);
        // 41 ticks 0.5 apart from y = -10 to 10: every tenth k is long (0.55, alpha 1), odd k are
        // short (0.14, alpha 0.45) and the other even k are medium (0.3, alpha 0.7).
        for (int k = 0; k <= 40; ++k) {
            const float m = k % 10 == 0 ? 0.55f : (k % 2 == 1 ? 0.14f : 0.3f);
            const float alpha = k % 10 == 0 ? 1.0f : (k % 2 == 1 ? 0.45f : 0.7f);
            bar(pen, s * (5.27f + 0.5f * m), -10.0f + 0.5f * static_cast<float>(k), m, 0.042f, alpha);
        }
    }
}

// Upward chevrons outside the side lines, fading towards the top.
void chevrons(const Pen& pen) {
    const Vec3 size{0.063f, 0.063f, 0.06f};
    for (float s : {-1.0f, 1.0f}) {
        // Twenty chevrons per side, one per unit of height; alpha falls from 0.55 at j = 0 to 0.55
        // * 0.35 ≈ 0.19 at j = 19.
        for (int j = 0; j < 20; ++j) {
            const float y0 = static_cast<float>(j) - 9.6f;
            const float alpha = 0.55f * (1.0f - 0.65f * fraction(j, 19));
            // n = 0 is the apex, placed once; every further step adds a pair of boxes 0.06 lower
            // and 0.06 further out on each side, which makes 7 boxes pointing up.
            for (int n = 0; n < 4; ++n) {
                const float step = 0.06f * static_cast<float>(n);
                box(pen, {s * 5.47f - step, y0 - step, 0.0f}, size, alpha);
                if (n >= 1) box(pen, {s * 5.47f + step, y0 - step, 0.0f}, size, alpha);
            }
        }
    }
}

// A plus-shaped bead: two crossed boxes.
void plusBead(const Pen& pen, float x, float y, float alpha) {
    box(pen, {x, y, 0.0f}, {0.17f, 0.0935f, 0.0935f}, alpha);
    box(pen, {x, y, 0.0f}, {0.0935f, 0.17f, 0.0935f}, alpha);
}

void beads(const Pen& pen) {
    outline(pen, FRAME_LENGTH, 10.3f, 0.0245f, 0.3f);
    // 42 beads per side spread over the 20.3 length, then 20 each along the bottom and top with
    // the corners left out; the top ones use 0.36 (0.6 × 0.6).
    for (int k = 0; k <= 41; ++k) {
        const float y = -EDGE_Y + FRAME_LENGTH * fraction(k, 41);
        plusBead(pen, -SIDE_X, y, 0.6f);
        plusBead(pen, SIDE_X, y, 0.6f);
    }
    for (int k = 1; k <= 20; ++k) plusBead(pen, -SIDE_X + 10.3f * fraction(k, 21), -EDGE_Y, 0.6f);
    for (int k = 1; k <= 20; ++k) plusBead(pen, -SIDE_X + 10.3f * fraction(k, 21), EDGE_Y, 0.36f);
}

// Each line as a wide glow, a halo and a core paler than the frame colour on
// dark scenes.
void neonTube(const Pen& pen, float pale) {
    // k moves the core colour towards white; paleFactor(pale) = 1 leaves the core in the frame
    // colour.
    const float k = 0.45f * (1.0f - paleFactor(pale));
    const Vec3 c = pen.color;
    const Pen core{pen.target, {c.x + (1.0f - c.x) * k, c.y + (1.0f - c.y) * k, c.z + (1.0f - c.z) * k},
                   pen.w};
    // For all three layers sideLength + thick = 20.3 and width - thick = 10.3, so the glow, the
    // halo and the core share the same centre lines.
    outline(pen, 19.96f, 10.64f, 0.34f, 0.1f);
    outline(pen, 20.12f, 10.48f, 0.18f, 0.22f);
    outline(core, 20.258f, 10.342f, 0.042f, 1.0f);
}

// A line zigzagging between the side line and 0.28 outside it.
void zigzag(const Pen& pen) {
    for (float s : {-1.0f, 1.0f}) {
        // 40 segments per side, each 0.5 high and made of 6 cubes; even j run out from 5.15 to
        // 5.43 and odd j run back, which gives the zigzag.
        for (int j = 0; j < 40; ++j) {
            for (int n = 0; n < 6; ++n) {
                const float u = (static_cast<float>(n) + 0.5f) / 6.0f;
                const float y = -EDGE_Y + 0.5f * static_cast<float>(j) + 0.5f * u;
                const float x = j % 2 == 0 ? SIDE_X + 0.28f * u : 5.43f - 0.28f * u;
                cube(pen, s * x, y, 0.06f, 0.85f);
            }
        }
    }
}

// Two rails per side with an X of cubes in every cell between them.
void lattice(const Pen& pen) {
    for (float s : {-1.0f, 1.0f}) {
        bar(pen, s * SIDE_X, 0.0f, 0.042f, FRAME_LENGTH, 0.7f);
        bar(pen, s * 5.65f, 0.0f, 0.042f, FRAME_LENGTH, 0.45f);
        // Twenty cells of height 1 between the rails at 5.15 and 5.65. The rising diagonal takes 9
        // cubes; the falling diagonal skips its middle one (u = 0.5, i = 5) because that is where
        // the two diagonals cross.
        for (int j = 0; j < 20; ++j) {
            const float y0 = static_cast<float>(j) - EDGE_Y;
            for (int i = 1; i <= 9; ++i) {
                const float u = fraction(i, 10);
                const float x = s * (SIDE_X + 0.5f * u);
                cube(pen, x, y0 + u, 0.055f, 0.6f);
                if (std::fabs(u - 0.5f) > 0.05f) cube(pen, x, y0 + 1.0f - u, 0.055f, 0.6f);
            }
        }
    }
}

// s into 0..61.2, floored, so that negative distances wrap too.
double wrapPerimeter(double s) { return s - PERIMETER * std::floor(s / PERIMETER); }

// The point at distance s counter-clockwise from the bottom-left corner.
Vec2 perimeterPoint(double s) {
    // Expects s in [0, 61.2). Bottom 0..10.3 (left to right), right side 10.3..30.6 (upward, y =
    // -10.15 at s = 10.3), top 30.6..40.9 (right to left), left side 40.9..61.2 (downward, back to
    // y = -10.15).
    double x, y;
    if (s < 10.3) {
        x = s - 5.15;
        y = -10.15;
    } else if (s < 30.6) {
        x = 5.15;
        y = s - 20.45;
    } else if (s < 40.9) {
        x = 35.75 - s;
        y = 10.15;
    } else {
        x = -5.15;
        y = 51.05 - s;
    }
    return {static_cast<float>(x), static_cast<float>(y)};
}

// Four comets running counter-clockwise at 0.7 units per second.
void orbit(const Pen& pen, double time) {
    outline(pen, FRAME_LENGTH, 10.335f, 0.035f, 0.3f);
    const double h = wrapPerimeter(0.7 * time);
    // The comets are spaced 15.3 apart (a quarter of 61.2). Each has a head and 7 tail cubes 0.16
    // behind one another; the size falls from 0.17 at the head to 0.0825 at k = 7, and tail alpha
    // follows 0.45 * tail².
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 8; ++k) {
            const Vec2 p = perimeterPoint(wrapPerimeter(h + 15.3 * c - 0.16 * k));
            const float tail = 1.0f - fraction(k, 8);
            const float alpha = k == 0 ? 1.0f : 0.45f * tail * tail;
            cube(pen, p.x, p.y, 0.07f + 0.1f * tail, alpha);
        }
    }
}

// Three steps under the board: soft slabs that cover what lies behind them,
// each with a line on top.
void pedestal(const Pen& pen) {
    struct Step {
        float y, width, slabAlpha, lineY, lineAlpha;
    };
    // Each step is 0.3 lower and 0.8 wider than the one above. The slabs go in with blend 1, and
    // each line sits 0.1 above its 0.2-high slab's centre, on the slab's top.
    constexpr Step STEPS[3] = {{-10.35f, 10.6f, 0.32f, -10.25f, 1.0f},
                               {-10.65f, 11.4f, 0.24f, -10.55f, 0.775f},
                               {-10.95f, 12.2f, 0.16f, -10.85f, 0.55f}};
    for (const Step& s : STEPS) box(pen, {0.0f, s.y, -0.1f}, {s.width, 0.2f, 0.2f}, s.slabAlpha, 1.0f);
    for (const Step& s : STEPS) bar(pen, 0.0f, s.lineY, s.width, 0.042f, s.lineAlpha);
}

void filmstrip(const Pen& pen) {
    for (float s : {-1.0f, 1.0f}) {
        // Two rails at 5.15 and 5.57, a faint backing strip at their midpoint 5.36 set back at z =
        // -0.1, and 40 sprocket boxes on a 0.5 pitch from y = -9.9.
        bar(pen, s * SIDE_X, 0.0f, 0.042f, FRAME_LENGTH, 0.75f);
        bar(pen, s * 5.57f, 0.0f, 0.042f, FRAME_LENGTH, 0.75f);
        box(pen, {s * 5.36f, 0.0f, -0.1f}, {0.42f, FRAME_LENGTH, 0.01f}, 0.06f);
        for (int k = 0; k < 40; ++k) {
            box(pen, {s * 5.36f, -9.9f + 0.5f * static_cast<float>(k), 0.0f}, {0.18f, 0.24f, 0.04f},
                0.5f);
        }
    }
}

// A keyboard along each side: dividers between white keys, longer where no
// black key sits (E-F, B-C), and the black keys of each octave.
void piano(const Pen& pen) {
    for (float s : {-1.0f, 1.0f}) {
        bar(pen, s * SIDE_X, 0.0f, 0.042f, FRAME_LENGTH, 0.6f);
        bar(pen, s * 5.65f, 0.0f, 0.042f, FRAME_LENGTH, 0.6f);
        box(pen, {s * 5.4f, 0.0f, -0.1f}, {0.5f, FRAME_LENGTH, 0.01f}, 0.05f);
        // 20 dividers on a 20.3/21 pitch. wide holds for k = 3, 7, 10, 14 and 17; every other k
        // also gets a black key whose height 0.5316667 is 0.55 of the pitch.
        for (int k = 1; k <= 20; ++k) {
            const float y = -EDGE_Y + FRAME_LENGTH * fraction(k, 21);
            const int r = k % 7;
            const bool wide = r == 0 || r == 3;
            const float m = wide ? 0.5f : 0.2f;
            bar(pen, s * (5.65f - 0.5f * m), y, m, 0.028f, 0.45f);
            if (!wide) bar(pen, s * 5.32f, y, 0.28f, 0.5316667f, 0.6f, 0.06f);
        }
    }
}

// A wavy beaded stem per side with leaves, and curls that leave the stem
// sideways and wind up.
void vines(const Pen& pen) {
    for (float s : {-1.0f, 1.0f}) {
        // The right stem's phase is shifted by 1.7, so the two sides do not mirror each other. The
        // stem wiggles ±0.09 around x = ±5.35.
        const float phase = s > 0.0f ? 1.7f : 0.0f;
        const auto stemX = [&](float y) { return s * (5.35f + 0.09f * std::sin(1.6f * y + phase)); };
        const auto stemY = [](int i) {
            return -EDGE_Y + 20.0f * static_cast<float>(i) / static_cast<float>(PATH_STEPS);
        };
        // The stem's first bead is placed here because walkBeads never places one at the start.
        cube(pen, stemX(stemY(0)), stemY(0), 0.045f, 0.75f);
        // The stem is 20 units long in 600 samples, about 0.033 each, so with spacing 0.036 a bead
        // falls on roughly every second sample.
        walkBeads(
            PATH_STEPS, 0.036f,
            [&](int i) {
                const float y = stemY(i);
                return Vec2{stemX(y), y};
            },
            [&](int i, Vec2 p) {
                cube(pen, p.x, p.y, 0.045f, 0.75f * (1.0f - 0.45f * fraction(i, PATH_STEPS)));
            });

        // 22 shoots 0.9 apart from y = -9.65. n % 5 == 3 (n = 3, 8, 13, 18) makes a curl and the
        // rest are leaves; strength falls from 0.85 at y = -10.15 to 0.5 at y = 10.15.
        for (int n = 0; n < 22; ++n) {
            const float yn = -9.65f + 0.9f * static_cast<float>(n);
            const float b = n % 2 == 0 ? -s : s;  // even: towards the board
            const float strength = 0.85f - 0.35f * (yn + EDGE_Y) / FRAME_LENGTH;
            const float xn = stemX(yn);
            if (n % 5 == 3) {
                // The curl's walk starts at the stem point, its first bead.
                cube(pen, xn, yn, 0.036f, 0.8f * strength);
                walkBeads(
                    PATH_STEPS, 0.0288f,
                    [&](int i) {
                        const float u = fraction(i, PATH_STEPS);
                        // The radius shrinks from 0.17 to 0.0425 while the angle turns through 4.2
                        // rad; at u = 0 the point is exactly (xn, yn).
                        const float r = 0.17f * (1.0f - 0.75f * u);
                        return Vec2{xn + b * (0.17f - r * std::cos(4.2f * u)),
                                    yn + r * std::sin(4.2f * u)};
                    },
                    [&](int i, Vec2 p) {
                        cube(pen, p.x, p.y, 0.036f,
                             strength * (0.8f - 0.35f * fraction(i, PATH_STEPS)));
                    });
            } else {
                // Four cubes along the unit direction (0.75b, 0.66), largest in the middle through
                // sin(PI t). Leaves that point towards negative x reach 0.2, the others 0.28.
                const float dx = 0.75f * b, dy = 0.66f;
                const float len = std::sqrt(dx * dx + dy * dy);
                const float reach = b < 0.0f ? 0.2f : 0.28f;
                for (int i = 0; i < 4; ++i) {
                    const float t = (static_cast<float>(i) + 0.5f) / 4.0f;
                    const float along = 0.04f + t * reach;
                    cube(pen, xn + dx / len * along, yn + dy / len * along,
                         0.05f + 0.07f * std::sin(PI * t), 0.55f * strength);
                }
            }
        }
    }
}

// Traces with pads along each side, branching out from a main trace.
void circuit(const Pen& pen) {
    constexpr float T = 0.0385f;
    constexpr float A1 = 0.5f, A2 = 0.7f, A3 = 0.35f, A4 = 0.245f, A5 = 0.49f, A6 = 0.6f,
                    A7 = 0.28f, A8 = 0.56f;
    const auto padAndDot = [&](float x, float y, float padAlpha, float dotAlpha) {
        box(pen, {x, y, 0.0f}, {0.15f, 0.15f, 0.05f}, padAlpha);
        box(pen, {x, y, 0.0f}, {0.07f, 0.07f, 0.06f}, dotAlpha);
    };
    for (float s : {-1.0f, 1.0f}) {
        bar(pen, s * SIDE_X, 0.0f, T, FRAME_LENGTH, A1, T);
        // g differs per side and per branch, and spread = g % 5 (0..4) varies the trace lengths.
        // The largest value is 3 + 7 × 6 = 45, so the uint8_t never wraps.
        uint8_t g = s < 0.0f ? 0 : 3;
        const float y0 = s < 0.0f ? -8.85f : -9.75f;
        // The left side starts at y = -8.85 and the right at y = -9.75; both stop at j = 6 (y =
        // 11.55 and 10.65), so each side gets 6 branches.
        for (int j = 0; j <= 6; ++j) {
            const float y = y0 + 3.4f * static_cast<float>(j);
            if (y > 9.35f) break;
            const float spread = static_cast<float>(g % 5);
            box(pen, {s * 5.26f, y, 0.0f}, {0.2585f, T, T}, A2);
            // Worked example for the left side, j = 0: spread 0, y = -8.85, e = -6.85, f = -6.4
            // and h = -6.4 + 1.4 + 1.2 = -3.8. The caps keep every trace below the top line.
            const float e = std::min(y + 2.0f + 0.2f * spread, 9.85f);
            box(pen, {s * 5.37f, 0.5f * (y + e), 0.0f}, {T, std::fabs(e - y) + T, T}, A2);
            padAndDot(s * 5.37f, e, A3, A2);
            const float f = e + 0.45f;
            if (f < 9.55f) {
                padAndDot(s * SIDE_X, f, A4, A5);
                box(pen, {s * 5.37f, f, 0.0f}, {0.4785f, T, T}, A6);
                const float h = std::min(f + 1.4f + 0.3f * (4.0f - spread), 9.95f);
                box(pen, {s * 5.59f, 0.5f * (f + h), 0.0f}, {T, std::fabs(h - f) + T, T}, A6);
                padAndDot(s * 5.59f, h, A7, A8);
            }
            g = static_cast<uint8_t>(g + 7);
        }
    }
}

// Battlements along the top: merlons raised over every odd segment.
void crenels(const Pen& pen) {
    constexpr float T = 0.056f;
    // Centred at 0.16 with length 20.676, the side bars span -10.178..10.498: half a line past the
    // bottom and the raised height 10.47.
    sideBars(pen, SIDE_X, 0.16f, T, 20.676f, 0.8f, T);
    bar(pen, 0.0f, -EDGE_Y, 10.244f, T, 0.5f, T);
    // The top is split into 11 segments of 10.3/11 ≈ 0.936 each. Odd j (including both ends) are
    // raised to 10.47 with a faint backing; even j stay at EDGE_Y.
    const float c = 10.3f / 11.0f;
    const auto boundary = [&](int j) { return -SIDE_X + static_cast<float>(j) * c; };
    for (int j = 1; j <= 11; ++j) {
        // Each segment is widened by 0.028 (half of T) so that neighbours overlap, and it is
        // clamped at ±5.122 = ±(SIDE_X - 0.028).
        const float left = std::max(boundary(j - 1) - 0.028f, -5.122f);
        const float right = std::min(boundary(j) + 0.028f, 5.122f);
        const bool merlon = j % 2 == 1;
        bar(pen, 0.5f * (left + right), merlon ? 10.47f : EDGE_Y, right - left, T, 0.8f, T);
        if (merlon) {
            box(pen, {-SIDE_X + (static_cast<float>(j) - 0.5f) * c, 10.31f, -0.1f}, {c, 0.32f, 0.01f},
                0.1f);
        }
    }
    // Risers on the 10 inner boundaries: 0.264 high around 10.31, they span 10.178..10.442, the
    // inner edges of the low and raised bars.
    for (int j = 1; j <= 10; ++j) bar(pen, boundary(j), 10.31f, T, 0.264f, 0.8f, T);
}

// Two beaded waves per side travelling along it.
void waves(const Pen& pen, double time) {
    // Since tau = -0.7t, a crest where 1.9y + tau is constant moves up at 0.7/1.9 ≈ 0.37 units per
    // second.
    const float tau = static_cast<float>(-0.7 * std::fmod(time, TIME_WRAP));
    for (float s : {-1.0f, 1.0f}) {
        const float phase = s > 0.0f ? 0.9f : 0.0f;
        struct Wave {
            float x, shift, alpha;
        };
        // The outer wave sits at 5.49, shifted by 1.4 rad and drawn at 0.45 alpha.
        for (const Wave& wave : {Wave{5.29f, 0.0f, 0.8f}, Wave{5.49f, 1.4f, 0.45f}}) {
            const auto pointAt = [&](int i) {
                const float y = -EDGE_Y + FRAME_LENGTH * static_cast<float>(i) /
                                              static_cast<float>(PATH_STEPS);
                return Vec2{s * (wave.x + 0.09f * std::sin(1.9f * y + tau + phase + wave.shift)), y};
            };
            const Vec2 start = pointAt(0);
            cube(pen, start.x, start.y, 0.055f, wave.alpha);
            walkBeads(PATH_STEPS, 0.044f, pointAt, [&](int i, Vec2 p) {
                cube(pen, p.x, p.y, 0.055f, wave.alpha * (1.0f - 0.4f * fraction(i, PATH_STEPS)));
            });
        }
    }
}

// A faint outline and 48 stars: the corners, then along the sides, then
// along the bottom and top.
void stars(const Pen& pen, double time) {
    outline(pen, FRAME_LENGTH, 10.3245f, 0.0245f, 0.2f);
    // The index starts at 0 and each addStar call advances it, so the call order below sets every
    // star's twinkle phase: 4 corners + 30 side stars + 14 edge stars = 48.
    StarContext star{pen.target, pen.color, static_cast<float>(std::fmod(time, TIME_WRAP)), 0,
                     pen.w};
    addStar(star, -SIDE_X, -EDGE_Y, 0.0f, 1.3f);
    addStar(star, -SIDE_X, EDGE_Y, 0.0f, 1.3f);
    addStar(star, SIDE_X, -EDGE_Y, 0.0f, 1.3f);
    addStar(star, SIDE_X, EDGE_Y, 0.0f, 1.3f);
    for (int k = 1; k <= 15; ++k) {
        const float y = -EDGE_Y + FRAME_LENGTH * fraction(k, 16);
        const float size = k % 2 == 1 ? 0.75f : 1.0f;
        addStar(star, -SIDE_X, y, 0.0f, size);
        addStar(star, SIDE_X, y, 0.0f, size);
    }
    for (int k = 1; k <= 7; ++k) {
        const float x = -SIDE_X + 10.3f * fraction(k, 8);
        const float size = k % 2 == 1 ? 0.75f : 1.0f;
        addStar(star, x, -EDGE_Y, 0.0f, size);
        addStar(star, x, EDGE_Y, 0.0f, size);
    }
}

// A sagging beaded garland over the top with four swinging lanterns.
void lanterns(const Pen& pen, double time) {
    const float tau = static_cast<float>(std::fmod(time, TIME_WRAP));
    constexpr float T = 0.042f;
    sideBars(pen, SIDE_X, 0.5f, T, 21.3f, 0.45f, T);
    bar(pen, 0.0f, -EDGE_Y, 10.258f, T, 0.45f, T);

    // The garland sags 0.3 in the middle: 10.85 at x = 0 and 11.15 at x = ±5.15, where the side
    // bars (top at 0.5 + 10.65 = 11.15) meet it.
    const auto garland = [](float x) {
        const float r = x / SIDE_X;
        return 11.15f - 0.3f * (1.0f - r * r);
    };
    const auto pointAt = [&](int i) {
        const float x = -5.108f + 10.216f * static_cast<float>(i) / static_cast<float>(PATH_STEPS);
        return Vec2{x, garland(x)};
    };
    const Vec2 start = pointAt(0);
    cube(pen, start.x, start.y, 0.04f, 0.55f);
    walkBeads(PATH_STEPS, 0.032f, pointAt, [&](int, Vec2 p) { cube(pen, p.x, p.y, 0.04f, 0.55f); });

    constexpr float PLACES[4] = {-0.8f, -0.5f, 0.5f, 0.8f};
    // The outer lanterns hang on 0.16 strings and the inner ones on 0.08. Each lantern has its own
    // sway phase (1.9 rad apart), and the string's centre moves by half the body's sway.
    for (int n = 0; n < 4; ++n) {
        const float x = SIDE_X * PLACES[n];
        const float sway = 0.035f * std::sin(0.7f * tau + 1.9f * static_cast<float>(n));
        const float string = n == 0 || n == 3 ? 0.16f : 0.08f;
        const float top = garland(x);
        box(pen, {x + 0.5f * sway, top - 0.5f * string, 0.0f}, {0.025f, string, 0.025f}, 0.5f);
        const float cx = x + sway, cy = top - string - 0.27f;
        box(pen, {cx, cy, 0.0f}, {0.297f, 0.27f, 0.1f}, 0.75f);
        for (float side : {1.0f, -1.0f}) {
            box(pen, {cx, cy + side * 0.20925f, 0.0f}, {0.135f, 0.0405f, 0.05f}, 0.7f);
        }
        for (float side : {1.0f, -1.0f}) {
            box(pen, {cx, cy + side * 0.15525f, 0.0f}, {0.216f, 0.0405f, 0.1f}, 0.6f);
        }
        box(pen, {cx, cy - 0.27f, 0.0f}, {0.02f, 0.06f, 0.02f}, 0.5f);
    }
}

// Curly braces: straight bars joined by beaded arcs whose tips reach the
// corners and whose point sticks out at y = 0.
void braces(const Pen& pen) {
    constexpr float HALF_PI = 0.5f * PI;
    for (float s : {-1.0f, 1.0f}) {
        // The bars stand at x = ±5.39 and cover y 0.376..10.114 and the mirrored range below 0.
        bar(pen, s * 5.39f, 5.245f, 0.063f, 9.7385f, 1.0f, 0.063f);
        bar(pen, s * 5.39f, -5.245f, 0.063f, 9.7385f, 1.0f, 0.063f);
        const ArcContext arc{pen.target, pen.color, s, pen.w};
        // The radius is 0.24 and 5.15 + 0.24 = 5.39, so these arcs join the corners to the bar
        // line.
        addArc(arc, s * SIDE_X, 10.01f, 0.0f, HALF_PI, 0.0f);
        addArc(arc, s * SIDE_X, -10.01f, 0.0f, -HALF_PI, 0.0f);
        // For s = 1 this goes from (5.39, 0.24) at a = PI to (5.63, 0) at 3π/2: the brace's point
        // at y = 0.
        addArc(arc, s * 5.63f, 0.24f, 0.0f, PI, 3.0f * HALF_PI);
        addArc(arc, s * 5.63f, -0.24f, 0.0f, HALF_PI, PI);
    }
}

// Side lines lit by a scan line moving up and down, with a faint beam across the well.
void scanner(const Pen& pen, double time) {
    // The scan line swings ±9.338 with a period of 2π / 0.32 ≈ 19.6 s.
    const float scanY = 9.338f * std::sin(0.32f * static_cast<float>(std::fmod(time, TIME_WRAP)));
    const float step = FRAME_LENGTH / 120.0f;
    for (float s : {-1.0f, 1.0f}) {
        for (int k = 0; k < 120; ++k) {
            const float y = -EDGE_Y + (static_cast<float>(k) + 0.5f) * step;
            const float d = (y - scanY) / 1.1f;
            const float g = std::exp(-d * d);
            box(pen, {s * 5.2f, y, 0.0f}, {0.0385f, step, 0.0385f}, 0.45f + 0.55f * g);
            // g > 0.02 holds only within about 2.18 of the scan line (1.1 × √ln 50), so the halo
            // boxes are only pushed near it.
            if (g > 0.02f) box(pen, {s * 5.32f, y, 0.0f}, {0.22f, step, 0.02f}, 0.2f * g);
        }
        bar(pen, s * 5.36f, scanY, 0.32f, 0.042f, 0.8f);
    }
    // 13 strips 0.07 apart behind the board (z = -0.58): 0.03 alpha at the centre, falling to
    // 0.03e⁻³ ≈ 0.0015 at n = ±6.
    for (int n = -6; n <= 6; ++n) {
        const float r = static_cast<float>(n) / 6.0f;
        box(pen, {0.0f, scanY + 0.07f * static_cast<float>(n), -0.58f}, {10.2f, 0.07f, 0.01f},
            0.03f * std::exp(-3.0f * r * r));
    }
}

} // namespace

// The colour and alpha are packed as RGBA, and the position is moved by the target's origin.
void pushInstance(const DecorationTarget& target, Vec3 position, Vec3 size, Vec3 color,
                  float alpha, float blend) {
    const float rgba[4] = {color.x, color.y, color.z, alpha};
    pushPlateInstance(target.plate, target.origin + position, size, rgba, blend);
}

void addStar(StarContext& star, float x, float y, float z, float size) {
    // Taking the index before the skip below means hidden stars still use up their index, so the
    // stars after them keep their phases. Stars' phases are 2.399 rad apart.
    const int k = star.index++;
    const float f = 0.5f + 0.5f * std::sin(0.9f * star.time + 2.399f * static_cast<float>(k));
    // For size 1 and f = 1: d = 1.375, a centre box of 0.11 and arm steps of g ≈ 0.089.
    const float d = size * 1.25f * (0.85f + 0.25f * f);
    const float alpha = (0.45f + 0.55f * f) * star.weight;
    if (alpha <= 0.002f) return;  // all 13 boxes share it
    pushInstance(star.target, {x, y, z}, {0.08f * d, 0.08f * d, 0.08f}, star.color, alpha, 0.0f);
    const float g = 0.065f * d, e = 0.06f * d;
    constexpr float ARM_SIZES[3] = {0.78f, 0.56f, 0.34f};
    // 3 steps × 4 directions around the centre box; the arm boxes shrink to 0.78, 0.56 and 0.34 of
    // e going outward.
    for (int step = 1; step <= 3; ++step) {
        const float reach = g * static_cast<float>(step);
        const float s = ARM_SIZES[step - 1] * e;
        const Vec3 size3{s, s, s};
        pushInstance(star.target, {x + reach, y, z}, size3, star.color, alpha, 0.0f);
        pushInstance(star.target, {x - reach, y, z}, size3, star.color, alpha, 0.0f);
        pushInstance(star.target, {x, y + reach, z}, size3, star.color, alpha, 0.0f);
        pushInstance(star.target, {x, y - reach, z}, size3, star.color, alpha, 0.0f);
    }
}

void addArc(const ArcContext& arc, float cx, float cy, float z, float a0, float a1) {
    constexpr float BEAD = 0.063f;
    const Vec3 size{BEAD, BEAD, BEAD};
    const auto pointAt = [&](int i) {
        // a1 may be below a0; the walk then turns the other way. side mirrors the arc in x.
        const float a = a0 + (a1 - a0) * fraction(i, PATH_STEPS);
        return Vec2{cx + 0.24f * arc.side * std::cos(a), cy + 0.24f * std::sin(a)};
    };
    const Vec2 start = pointAt(0);
    // Like the styles, the start bead is placed by hand because walkBeads leaves the first point
    // empty.
    pushInstance(arc.target, {start.x, start.y, z}, size, arc.color, arc.weight, 0.0f);
    walkBeads(PATH_STEPS, 0.0504f, pointAt, [&](int, Vec2 p) {
        pushInstance(arc.target, {p.x, p.y, z}, size, arc.color, arc.weight, 0.0f);
    });
}

void buildFrameDecoration(const DecorationContext& context, int style, float w) {
    // At weight 0 nothing would show: spare the loops (the old style of a
    // finished transition asks for this every frame).
    if (!(w > 0.0f)) return;
    const Pen pen{context.target, context.color, w};
    using namespace frame_style;
    switch (style) {
    case OUTLINE: outlineStyle(pen); break;
    case CORNERS: corners(pen); break;
    case WELL:
        sideBars(pen, SIDE_X, -0.5f, LINE, 19.3f, 1.0f);
        bar(pen, 0.0f, -EDGE_Y, 10.37f, 0.105f, 1.0f);
        break;
    case FLOOR:
        bar(pen, 0.0f, -EDGE_Y, 13.3f, 0.105f, 1.0f);
        // The floor bar is 13.3 wide, wider than the board; faint side strips sit behind at z =
        // -0.5.
        for (float s : {-1.0f, 1.0f}) box(pen, {s * SIDE_X, 0.0f, -0.5f}, {0.042f, 20.3f, LINE}, 0.25f);
        break;
    case GRID: grid(pen); break;
    // 90 long, so the pillars run far above and below the board.
    case PILLARS: sideBars(pen, SIDE_X, 0.0f, 0.049f, 90.0f, 0.8f); break;
    case DOUBLE:
        outlineStyle(pen);
        sideBars(pen, 5.5f, 0.0f, LINE, 21.07f, 0.45f);
        bar(pen, 0.0f, -10.5f, 11.0f, LINE, 0.45f);
        bar(pen, 0.0f, 10.5f, 11.0f, LINE, 0.225f);
        break;
    case DOTTED: dotted(pen); break;
    case GLOW_BASE:
        bar(pen, 0.0f, -EDGE_Y, 11.3f, 0.21f, 0.8f);
        bar(pen, 0.0f, -9.9f, 12.3f, LINE, 0.4f);
        for (float s : {-1.0f, 1.0f}) box(pen, {s * SIDE_X, 0.0f, -0.3f}, {0.035f, 20.3f, LINE}, 0.2f);
        break;
    case TOP_BOTTOM:
        bar(pen, 0.0f, -EDGE_Y, 10.3f, LINE, 1.0f);
        bar(pen, 0.0f, EDGE_Y, 10.3f, LINE, 0.6f);
        sideBars(pen, SIDE_X, -9.75f, LINE, 0.8f, 1.0f);
        sideBars(pen, SIDE_X, 9.75f, LINE, 0.8f, 0.6f);
        break;
    case TICKS: ticks(pen); break;
    case SIDE_FADE: sideFade(pen); break;
    case UNDERLINE: bar(pen, 0.0f, -10.35f, 18.3f, 0.056f, 0.7f); break;
    case CORNER_DOTS:
        for (float sy : {-1.0f, 1.0f}) {
            for (float sx : {-1.0f, 1.0f}) cube(pen, sx * SIDE_X, sy * EDGE_Y, 0.3f, 1.0f);
        }
        break;
    case RAILS:
        for (float s : {-1.0f, 1.0f}) {
            bar(pen, s * SIDE_X, 0.0f, 0.042f, 20.3f, 1.0f);
            bar(pen, s * 5.45f, 0.0f, 0.042f, 19.3f, 0.5f);
        }
        break;
    case DASHED: dashed(pen); break;
    case DOT_PILLARS: dotPillars(pen); break;
    case BRACKETS: brackets(pen); break;
    case ARCH: arch(pen); break;
    case RULER: ruler(pen); break;
    case CHEVRONS: chevrons(pen); break;
    case BEADS: beads(pen); break;
    case NEON_TUBE: neonTube(pen, context.scene.pale); break;
    case ZIGZAG: zigzag(pen); break;
    case LATTICE: lattice(pen); break;
    case ORBIT: orbit(pen, context.time); break;
    case PEDESTAL: pedestal(pen); break;
    case FILMSTRIP: filmstrip(pen); break;
    case PIANO: piano(pen); break;
    case VINES: vines(pen); break;
    case CIRCUIT: circuit(pen); break;
    case CRENELS: crenels(pen); break;
    case WAVES: waves(pen, context.time); break;
    case STARS: stars(pen, context.time); break;
    case LANTERNS: lanterns(pen, context.time); break;
    case BRACES: braces(pen); break;
    case SCANNER: scanner(pen, context.time); break;
    default: break;  // NONE and unknown values
    }
}
