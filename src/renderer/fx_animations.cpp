// The slow-motion overlay (seven figures of glowing dots, rebuilt every frame
// from its clock and seed), the four-row-clear animations (sparks, bursts and
// glow dots) and the slow-motion meter ring beside the board.
#include "renderer/fx_animations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "game/game.h"
#include "game/random.h"
#include "renderer/board_instances.h"
#include "renderer/effects.h"
#include "renderer/render_math.h"
#include "renderer/renderer.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;

float smooth01(float x) { return smoothstep(0.0f, 1.0f, x); }

Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// The point at angle theta of the superellipse |x|^4 + |y|^4 = 1, scaled.
Vec3 superellipse(float theta, float halfWidth, float halfHeight, float z) {
    // The scale k makes c^4 k^4 + s^4 k^4 equal 1, so the point lies on the curve. At theta = 0, k
    // = 1 and the point is (halfWidth, 0). At theta = pi/4, c^4 + s^4 = 0.5 and k is about 1.189,
    // giving about (0.84 halfWidth, 0.84 halfHeight), so the corners are squarer than an
    // ellipse's.
    const float c = std::cos(theta), s = std::sin(theta);
    const float k = 1.0f / std::pow(c * c * c * c + s * s * s * s, 0.25f);
    return {c * k * halfWidth, s * k * halfHeight, z};
}

// Sparks a stream owes this frame at rate per second; the fraction carries over.
int streamSparks(QuadClearAnimation& a, float adt, float rate) {
    // a.emitted holds the leftover fraction between frames. Example: with 0.3 carried, adt = 1/60
    // and rate 360, total is 6.3. The call returns 6 and keeps 0.3. At rate 160 a 60 Hz frame owes
    // about 2.67, so frames alternate between 2 and 3 sparks.
    const float total = a.emitted + adt * rate;
    const float whole = std::floor(total);
    a.emitted = total - whole;
    return static_cast<int>(whole);
}

bool burstsFull(const Renderer& r) { return r.bursts.size() >= BURST_CAP; }

float u(Renderer& r) { return rng::uniform(r.rng); }

// A variant other than last, drawn until one differs.
int drawOtherVariant(Renderer& r, int last) {
    // Redraws until the value differs from last, so the loop can only end when FX_VARIANTS is at
    // least 2. A last outside 0..FX_VARIANTS-1 is accepted on the first draw.
    while (true) {
        const int v = static_cast<int>(rng::next(r.rng) % FX_VARIANTS);
        if (v != last) return v;
    }
}

// Ages in seconds at which firework stages 0 to 5 fire. Variant 1 indexes this array with its
// stage counter, a.emitted.
constexpr float FIREWORK_TIMES[6] = {0.0f, 0.2f, 0.4f, 0.65f, 0.9f, 1.15f};

} // namespace

float figureHash(uint64_t seed, uint64_t i, uint64_t c) {
    // Mixes i by a 64-bit multiply and shifts c into the top 16 bits before splitmix64, so each
    // (seed, i, c) gives its own value. The same triple gives the same value every frame, so each
    // dot's traits stay fixed without stored state.
    const uint64_t h = splitmix64((seed ^ (i * 0x9E3779B97F4A7C15ull)) ^ (c << 48));
    // The top 24 bits of the hash are scaled by 2^-24, giving a float in [0, 1).
    return static_cast<float>(h >> 40) * (1.0f / 16777216.0f);
}

void Renderer::pushGlowDot(float level, Vec3 pos, Vec3 color, float size, float alpha) {
    // Alpha is multiplied by level so the whole overlay fades as one. The stored size is 3.5 times
    // the requested one.
    fxGlow.push_back({pos, color, 3.5f * size, level * alpha});
}

void Renderer::pushSpark(Vec3 pos, Vec3 vel, Vec3 color, float life, float size) {
    // When the burst list is full the spark is dropped silently, and no random numbers are drawn.
    if (burstsFull(*this)) return;
    const float lasting = rng::uniform(rng);
    const float big = rng::uniform(rng);
    BurstParticle p;
    p.pos = pos;
    p.vel = vel;
    p.color = color;
    // Life becomes 75 to 100 % of the requested value, and size becomes 0.7 to 1.2 times the
    // requested value.
    p.life = p.maxLife = life * (0.75f + 0.25f * lasting);
    p.size = size * (0.7f + (1.2f - 0.7f) * big);
    bursts.push_back(p);
}

void Renderer::startSlowMotionFx() {
    // A non-negative forced value wraps modulo FX_VARIANTS. It is still stored as last, so the
    // next random pick differs from it.
    const int variant = forcedSlowMotionFx >= 0 ? forcedSlowMotionFx % FX_VARIANTS
                                                : drawOtherVariant(*this, lastSlowMotionFx);
    slowMotionFx = variant;
    lastSlowMotionFx = variant;
    slowMotionFxOn = true;
    slowMotionFxTime = 0.0f;
    // A fresh seed per activation gives each slow motion new figures, which stay stable while it
    // lasts.
    slowMotionFxSeed = rng::next(rng);
    ringBurst(160, {0.0f, 0.0f, 0.4f}, 5.0f, lerp(blended.accent, blended.colB, 0.5f), 6.0f, 1.8f,
              0.13f);
    std::printf("[fx] slow motion: animation %d\n", variant);
}

void Renderer::spawnQuadClearAnimation(bool backToBack, float centreY) {
    const int count = backToBack ? 2 : 1;
    // Back to back spawns two animations. lastClearFx is updated in between, so the second differs
    // from the first.
    for (int i = 0; i < count; ++i) {
        // Only the first animation follows the forced variant.
        const int variant = i == 0 && forcedClearFx >= 0 ? forcedClearFx % FX_VARIANTS
                                                         : drawOtherVariant(*this, lastClearFx);
        lastClearFx = variant;
        // k picks one piece colour for color1, and piece k + 3 (wrapping) for color2, so the two
        // tints come from different pieces.
        const size_t k = static_cast<size_t>(rng::next(rng) % PIECE_TYPES);
        QuadClearAnimation a;
        a.variant = variant;
        a.duration = QUAD_CLEAR_DURATIONS[static_cast<size_t>(variant)];
        a.centre = {0.0f, centreY, 0.4f};
        a.color1 = lerp(blended.accent, blended.pieces[k], 0.3f);
        a.color2 = lerp(blended.colB, blended.pieces[(k + 3) % PIECE_TYPES], 0.3f);
        rng::next(rng);
        quadClears.push_back(a);
        std::printf("[fx] quad clear: animation %d\n", variant);
    }
    // Takes the maximum so that a brighter flash already running is not cut short.
    flash = std::max(flash, backToBack ? 0.55f : 0.4f);
}

void Renderer::updateFx(const Game& game, float dt) {
    const float target = slowMotionFxOn ? 1.0f : 0.0f;
    // The level moves toward 1 while the effect is on and back toward 0 after it stops. The rate
    // given to approach is 2.5 going up and 1.5 going down.
    slowMotionLevel = approach(slowMotionLevel, target, slowMotionFxOn ? 2.5f : 1.5f, dt);
    // The overlay keeps drawing while it fades, until the level falls to 0.01. Its clock keeps
    // running, so the figures keep moving as they dim.
    if (slowMotionFxOn || slowMotionLevel > 0.01f) {
        slowMotionFxTime += dt;
        drawSlowMotionOverlay(game, slowMotionFxTime, smooth01(slowMotionLevel));
    }
    // Exponential decay: after one second the pulse is e^-0.8 times its value, about 0.45.
    meterPulse *= std::exp(-0.8f * dt);
    if (game.slowMotion) {
        // During slow motion the meter shows the time left on a 10 s scale with no easing.
        // Otherwise it eases toward the fill fraction, capped at 1.
        meterLevel = game.slowMotionLeft / 10.0f;
    } else {
        const float full = std::min(static_cast<float>(game.slowMeter) / SLOW_METER_FULL, 1.0f);
        meterLevel = approach(meterLevel, full, 3.0f, dt);
    }

    // The clears run at 30 % speed under full slow motion.
    const float adt = dt * (1.0f - 0.7f * slowMotionLevel);
    // Each animation ages by the slowed step, draws, and is kept until its age exceeds its
    // duration. For example, at slowMotionLevel 0.5 a frame advances it by 0.65 dt.
    stepAndCull(quadClears, [this, adt](QuadClearAnimation& a) {
        a.age += adt;
        drawQuadClearAnimation(a, adt);
        return !(a.age > a.duration);
    });
}

void Renderer::drawSlowMotionOverlay(const Game& game, float t, float level) {
    const Scene& b = blended;
    const uint64_t seed = slowMotionFxSeed;
    auto H = [seed](uint64_t i, uint64_t c) { return figureHash(seed, i, c); };
    switch (slowMotionFx) {
    case 0: {
        // Sweeping frame: a bright spot running clockwise around the well.
        const float lead = 0.5f * PI - 0.8f * t;
        for (int j = 0; j < 96; ++j) {
            const float theta = TWO_PI * static_cast<float>(j) / 96.0f;
            // A narrow peak: s is 1 at the lead angle and 0.5^10, about 0.001, a quarter turn
            // away.
            const float s = std::pow(0.5f + 0.5f * std::cos(theta - lead), 10.0f);
            pushGlowDot(level, superellipse(theta, 11.5f, 11.2f, -0.8f), lerp(b.colA, b.accent, s),
                        0.07f + 0.09f * s, 0.25f + 0.75f * s);
        }
        break;
    }
    case 1: {
        // Falling columns beside the board.
        for (uint64_t i = 0; i < 4; ++i) {
            const float sign = i % 2 == 0 ? -1.0f : 1.0f;
            // The four columns sit near x = -11, 11, -14.5 and 14.5, each shifted by up to ±0.3.
            const float x = sign * (i < 2 ? 11.0f : 14.5f) + (H(i, 7) - 0.5f) * 0.6f;
            const float z = -1.5f - 1.5f * H(i, 8);
            const Vec3 color = i < 2 ? b.accent : b.colB;
            pushGlowDot(level, {x, 11.6f, z}, color, 0.09f, 0.35f);
            for (uint64_t j = 0; j < 90; ++j) {
                const uint64_t n = 90 * i + j;
                // Each dot falls at its own speed of 2 to 2.6 units/s from its own phase, and
                // wraps every 24 units. Its y therefore runs from 11.5 down to -12.5.
                const float fall = std::fmod(t * (2.0f + 0.6f * H(n, 1)) + 24.0f * H(n, 2), 24.0f);
                const float y = 11.5f - fall;
                // The spread widens as the dot falls, from ±0.05 at the top to ±0.65 after 24
                // units.
                const float dx = 2.0f * (H(n, 0) - 0.5f) * (0.05f + 0.025f * fall);
                pushGlowDot(level, {x + dx, y, z}, lerp(color, b.colA, 0.3f * H(n, 5)),
                            0.03f + 0.02f * H(n, 6), 0.75f * smooth01((y + 12.0f) / 2.5f));
            }
        }
        break;
    }
    case 2: {
        // Expanding outlines, a new one every 1.7 s. The oldest ring's age
        // equals t; the margin keeps rounding from dropping it on some frames.
        const float p = std::fmod(t, 1.7f);
        for (int j = 0; j < 6; ++j) {
            // Ring j has age a = 1.7 j + p. Example at t = 4: p = 0.6, and the ages 0.6, 2.3 and
            // 4.0 are drawn, while 5.7 is not yet born. Six slots cover the 9 s life, since 1.7 ×
            // 5 = 8.5.
            const float a = 1.7f * static_cast<float>(j) + p;
            if (a > t + 1e-3f || a > 9.0f) continue;
            const float fade = 1.0f - a / 9.0f;
            const Vec3 color = lerp(b.accent, b.colB, a / 9.0f);
            // Alpha rises over the first 0.6 s and falls quadratically to 0 at 9 s, while each
            // ring grows by 1.3 per second.
            const float alpha = 0.9f * fade * fade * smooth01(a / 0.6f);
            for (int k = 0; k < 140; ++k) {
                const float theta = TWO_PI * static_cast<float>(k) / 140.0f;
                pushGlowDot(level, superellipse(theta, 6.9f + 1.3f * a, 11.3f + 1.3f * a, -1.0f),
                            color, 0.07f, alpha);
            }
        }
        break;
    }
    case 3: {
        // Three comets circling behind the board.
        const Vec3 colors[3] = {b.accent, b.colB, lerp(b.accent, b.colA, 0.6f)};
        for (int j = 0; j < 3; ++j) {
            const float phase = TWO_PI * H(static_cast<uint64_t>(j), 0);
            const float speed = 0.45f + 0.12f * static_cast<float>(j);
            const float direction = j == 1 ? -1.0f : 1.0f;
            for (int k = 0; k <= 35; ++k) {
                // Dot k samples the path 0.035 s in the past, so the 36 dots form a trail behind
                // the head at k = 0. The middle comet runs the other way.
                const float f = speed * (t - 0.035f * static_cast<float>(k)) * direction + phase;
                // Each comet orbits with x radius 13 and z from -9.5 to -1.5. Their y centres are
                // -6.5, 0 and 6.5.
                const Vec3 pos{13.0f * std::cos(f),
                               1.5f * std::sin(2.0f * f) + 6.5f * static_cast<float>(j - 1),
                               4.0f * std::sin(f) - 5.5f};
                const float m = 1.0f - static_cast<float>(k) / 36.0f;
                const bool head = k == 0;
                pushGlowDot(level, pos, colors[j], head ? 0.15f : 0.015f + 0.06f * m,
                            m * m * (head ? 0.9f : 0.6f));
            }
        }
        break;
    }
    case 4: {
        // Fireflies on both sides of the board.
        for (uint64_t j = 0; j < 320; ++j) {
            const float jf = static_cast<float>(j);
            const float away = 6.6f + 11.0f * H(j, 0);
            // Odd j go to the right and even j to the left, 6.6 to 17.6 units from centre, each
            // wobbling by 0.15.
            const float x = 0.15f * std::sin(0.3f * t + jf) + (j % 2 == 1 ? away : -away);
            const float y = 0.15f * std::cos(0.25f * t + 1.3f * jf) + 23.0f * H(j, 1) - 11.5f;
            pushGlowDot(level, {x, y, -1.0f - 5.0f * H(j, 2)}, lerp(b.colA, b.colB, H(j, 4)),
                        0.05f + 0.06f * H(j, 5),
                        0.2f + 0.4f * (0.5f + 0.5f * std::sin(0.8f * t + TWO_PI * H(j, 3))));
        }
        break;
    }
    case 5: {
        // Twin waves, dim in front of the board and full outside it.
        struct Band {
            float y, drift, offset;
        };
        const Band bands[2] = {{-6.8f, 0.5f * t, 0.0f}, {6.8f, -0.5f * t, 1.0f}};
        for (const Band& band : bands) {
            for (int strand = 0; strand < 2; ++strand) {
                const float sign = strand == 0 ? -1.0f : 1.0f;
                const Vec3 from = strand == 0 ? b.colA : b.accent;
                for (int j = 0; j < 170; ++j) {
                    // There are 170 dots from x = -19 to 19. The colour runs from the strand's
                    // colour at the left to colB at the right.
                    const float x = 38.0f * static_cast<float>(j) / 169.0f - 19.0f;
                    const float g = 2.0f * band.offset + 0.22f * x + band.drift;
                    const float y = band.y + 1.5f * std::sin(g) + sign * 0.5f * std::cos(1.7f * g + 0.4f * t);
                    pushGlowDot(level, {x, y, -2.0f}, lerp(from, b.colB, (x + 19.0f) / 38.0f), 0.06f,
                                0.5f * (0.15f + 0.85f * smooth01((std::fabs(x) - 5.0f) / 1.8f)));
                }
            }
        }
        break;
    }
    case 6: {
        // Draining clock: the lit dots show the slow motion left.
        const float left = game.slowMotion ? game.slowMotionLeft / 10.0f : 0.0f;
        for (int j = 0; j < 60; ++j) {
            const float jf = static_cast<float>(j);
            const float theta = 0.5f * PI - TWO_PI * jf / 60.0f;
            float size = j % 5 == 0 ? 0.15f : 0.1f;
            float alpha = 0.2f;
            // Dot j lights when left exceeds (j + 0.5)/60. The last lit dot is enlarged and
            // pulses. Example: left = 0.5 lights dots 0 to 29, and dot 29 pulses because 0.5 ≤
            // 30.5/60. Every fifth dot is larger, and dot 0 is at the top.
            if (left > (jf + 0.5f) / 60.0f) {
                alpha = 0.9f;
                if (left <= (jf + 1.5f) / 60.0f) {
                    size *= 1.5f;
                    alpha = 0.75f + 0.25f * std::sin(3.0f * t);
                }
            }
            pushGlowDot(level, superellipse(theta, 11.5f, 11.2f, -0.8f),
                        lerp(b.accent, b.colB, jf / 60.0f), size, alpha);
        }
        break;
    }
    default: break;
    }
}

void Renderer::drawQuadClearAnimation(QuadClearAnimation& a, float adt) {
    const Vec3 P = a.centre;
    const float y0 = P.y;
    switch (a.variant) {
    case 0: {
        // Side fountains.
        if (a.age > 1.1f) break;
        // The fountain sprays for 1.1 s. a.emitted carries the fraction of a spark between frames.
        const int n = streamSparks(a, adt, 360.0f);
        for (int i = 0; i < n; ++i) {
            // When the list is full the loop skips the spark but still counts it, so owed sparks
            // are not kept for later.
            if (burstsFull(*this)) continue;
            float q[5];
            for (float& v : q) v = u(*this);
            // Half the sparks start near x = 5.45 and half near -5.45, jittered by ±0.12, and rise
            // at 7 to 11 units/s.
            const float x = (q[0] < 0.5f ? 5.45f : -5.45f) + 0.24f * q[1] - 0.12f;
            pushSpark({x, y0 + 2.0f * q[2] - 1.0f, 0.3f}, {0.4f * q[3] - 0.2f, 7.0f + 4.0f * q[4], 0.0f},
                      i % 2 == 0 ? a.color2 : a.color1, 1.4f, 0.18f);
        }
        break;
    }
    case 1: {
        // Fireworks: every stage whose time has come fires, several on a long frame.
        while (a.emitted < 6.0f && a.age >= FIREWORK_TIMES[static_cast<int>(a.emitted)]) {
            const int stage = static_cast<int>(a.emitted);
            Vec3 centre{0.0f, 11.65f, 0.3f};
            Vec3 color = a.color1;
            // Stages 0 to 4 burst beside the board: even stages on the left in color2, odd stages
            // on the right in color1. Stage 5 bursts above its centre at y = 11.65.
            if (stage < 5) {
                const float q1 = u(*this);
                const float q2 = u(*this);
                const float x = 10.0f + 4.0f * q1;
                centre = {stage % 2 == 1 ? x : -x, 16.0f * q2 - 7.0f, -0.5f};
                color = stage % 2 == 1 ? a.color1 : a.color2;
            }
            sphereBurst(130, centre, color, 4.5f, 2.0f, 0.17f);
            a.emitted += 1.0f;
        }
        break;
    }
    case 2: {
        // Pinwheel.
        if (a.age > 0.9f) break;
        const int n = streamSparks(a, adt, 420.0f);
        for (int i = 0; i < n; ++i) {
            if (burstsFull(*this)) continue;
            const bool odd = i % 2 == 1;
            // Two jets half a turn apart rotate at 7 rad/s, each jittered by ±0.1 rad.
            const float theta = 7.0f * a.age + (odd ? PI : 0.0f) + 0.2f * u(*this) - 0.1f;
            const float v = 6.0f + 2.0f * u(*this);
            const float c = std::cos(theta), s = std::sin(theta);
            pushSpark(P + Vec3{0.5f * c, 0.4f * s, 0.0f}, {v * c - 1.6f * s, 2.0f * c + 0.8f * v * s, 0.0f},
                      odd ? a.color1 : a.color2, 1.6f, 0.18f);
        }
        break;
    }
    case 3: {
        // Triple ring.
        while (a.emitted < 3.0f && a.age >= 0.16f * a.emitted) {
            const int stage = static_cast<int>(a.emitted);
            ringBurst(160, P, 1.0f, stage == 1 ? a.color2 : a.color1, 6.0f + 3.0f * static_cast<float>(stage),
                      1.6f, 0.17f);
            a.emitted += 1.0f;
        }
        break;
    }
    case 4: {
        // Confetti raining from above the board.
        if (a.age > 1.6f) break;
        const int n = streamSparks(a, adt, 260.0f);
        for (int i = 0; i < n; ++i) {
            if (burstsFull(*this)) continue;
            float q[5];
            for (float& v : q) v = u(*this);
            // Each confetti spark has a random piece colour. It starts across x = -19..19 just
            // above y = 11 and drifts down at 2.5 to 4.5 units/s.
            const Vec3 color = blended.pieces[static_cast<size_t>(rng::next(rng) % PIECE_TYPES)];
            pushSpark({38.0f * q[0] - 19.0f, 11.0f + 2.0f * q[1], 2.2f * q[2] - 3.0f},
                      {0.6f * q[3] - 0.3f, 2.0f * q[4] - 4.5f, 0.0f}, color, 3.0f, 0.16f);
        }
        break;
    }
    case 5: {
        // Two points climb the well's sides and meet in the middle of its top edge.
        const float e = 10.15f - y0;
        const float f = (e + 5.15f) * smooth01(a.age / 0.9f);
        const float height = f < e ? y0 + f : 10.15f;
        const float halfWidth = f < e ? 5.15f : 5.15f - (f - e);
        if (a.age < 0.9f) {
            for (int k = 0; k < 2; ++k) {
                const Vec3 pos{k == 0 ? -halfWidth : halfWidth, height, 0.3f};
                const Vec3 color = k == 0 ? a.color1 : a.color2;
                fxGlow.push_back({pos, color, 0.6f, 0.9f});
                for (int i = 0; i < 4; ++i) {
                    if (burstsFull(*this)) continue;
                    const float q1 = u(*this);
                    const float q2 = u(*this);
                    pushSpark(pos, {0.8f * q1 - 0.4f, 0.8f * q2 - 0.4f, 0.0f}, color, 0.8f, 0.17f);
                }
            }
        } else if (a.emitted < 1.0f) {
            a.emitted = 1.0f;
            sphereBurst(180, {0.0f, 10.15f, 0.4f}, lerp(a.color1, a.color2, 0.5f), 5.0f, 2.0f, 0.17f);
        }
        break;
    }
    case 6: {
        // A bar of light rising to the top of the well, sparks from its ends.
        const float rise = 1.0f - std::min(a.age, 1.0f);
        // Eased rise: barY leaves y0 fast, reaches 13.15 at age 1 and stays there, while the bar
        // fades quadratically over the duration.
        const float barY = y0 + (13.15f - y0) * (1.0f - rise * rise);
        const float fade = 1.0f - a.age / a.duration;
        for (int i = 0; i < 48; ++i) {
            // Forty-eight dots at cell centres span x from -5.15 to 5.15.
            const float x = (static_cast<float>(i) + 0.5f) * 10.3f / 48.0f - 5.15f;
            fxGlow.push_back({{x, barY, 0.5f}, lerp(a.color1, a.color2, static_cast<float>(i) / 47.0f),
                              0.35f, 0.7f * fade * fade});
        }
        // The bar keeps drawing after 0.9 s, but its end sparks stop.
        if (a.age > 0.9f) break;
        const int n = streamSparks(a, adt, 160.0f);
        for (int i = 0; i < n; ++i) {
            if (burstsFull(*this)) continue;
            const float side = u(*this) < 0.5f ? 1.0f : -1.0f;
            const float q2 = u(*this);
            const float q3 = u(*this);
            pushSpark({5.15f * side, barY, 0.4f}, {side * (2.0f + 3.0f * q2), 2.0f * q3 - 0.5f, 0.0f},
                      side > 0.0f ? a.color2 : a.color1, 1.2f, 0.16f);
        }
        break;
    }
    default: break;
    }
}

void Renderer::drawSlowMotionMeter(const Game& game, double time) {
    const Scene& b = blended;
    const float pf = paleFactor(b.pale);
    const Vec3 baseColor = lerp(b.accent, b.text, 0.3f + 0.35f * pf);
    const float baseAlpha = 0.1f + 0.2f * pf;
    // The meter counts as full when slowMeter exceeds 11, outside slow motion and before game
    // over. Only then does it breathe.
    const bool full = !game.gameOver && !game.slowMotion && game.slowMeter > 11;
    // Breathes at 0.4 Hz when full.
    const float q = 0.5f + 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 0.4 * time));
    const float size = full ? 0.13f + 0.02f * q : 0.12f;
    const float strength = full ? 0.38f + 0.12f * q : game.slowMotion ? 0.42f : 0.36f;
    const float pulse = 0.85f + 0.3f * meterPulse;
    for (int i = 0; i < METER_DOTS; ++i) {
        // The dots go clockwise from the top. Each has its centre at fraction l of the ring.
        const float l = (static_cast<float>(i) + 0.5f) / METER_DOTS;
        const float angle = 0.5f * PI - TWO_PI * l;
        // The dots lie on a circle of radius 1 around METER_CENTRE. Each first gets a faint track
        // dot, drawn whatever the level.
        const Vec3 pos = METER_CENTRE + Vec3{std::cos(angle), std::sin(angle), 0.0f};
        fxGlow.push_back({pos, baseColor, 0.09f, baseAlpha});
        // A dot lights gradually as meterLevel crosses it, within one dot's width. It is dark when
        // the level equals its centre l, and fully lit once the level reaches l + 1/METER_DOTS.
        const float w = std::clamp((meterLevel - l) * METER_DOTS, 0.0f, 1.0f);
        if (w <= 0.0f) continue;
        const Vec3 c0 = game.slowMotion ? lerp(b.colB, b.accent, 0.35f) : lerp(b.colA, b.accent, l);
        // The pulse brightens only the non-pale mix. Pale scenes lean the colour toward the text
        // colour and raise the alpha by up to 35 %.
        const Vec3 color = lerp(c0 * pulse, lerp(c0, b.text, 0.35f), pf);
        fxGlow.push_back({pos, color, size, w * (1.0f + 0.35f * pf) * strength});
    }
}
