#include "game/scene_generator.h"

#include <algorithm>
#include <array>

#include "game/random.h"
#include "game/scene_options.h"

namespace {

// Copies the weights with 0 for switched-off values; falls back to the given
// weights when that leaves nothing, so a field never runs empty.
template <size_t N>
int filteredPick(uint64_t& state, int field, const std::array<float, N>& weights) {
    std::array<float, N> filtered = weights;
    bool any = false;
    for (size_t i = 0; i < N; ++i) {
        if (!isOptionOn(field, static_cast<int>(i))) filtered[i] = 0.0f;
        if (filtered[i] > 0.0f) any = true;
    }
    return weightedPick(state, any ? std::span<const float>(filtered) : std::span<const float>(weights));
}

bool isOneOf(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

bool isSeaLikeParticleStyle(int style) { return style == 2 || style == 40 || style == 43; }

int weightedPick(uint64_t& state, std::span<const float> weights) {
    const float u = rng::uniform(state);
    const float* w = weights.data();
    const int count = static_cast<int>(weights.size());
    float total = 0.0f;
    for (int i = 0; i < count; ++i) total += w[i] > 0.0f ? w[i] : 0.0f;
    // Zero weights are skipped, so a draw of exactly 0 lands on the first
    // positive weight and rounding never ends the walk on an empty value.
    float r = total * u;
    int last = 0;
    for (int i = 0; i < count; ++i) {
        if (!(w[i] > 0.0f)) continue;
        last = i;
        r -= w[i];
        if (r <= 0.0f) return i;
    }
    return last;
}

int pickParticleStyle(uint64_t& state, const SongTraits& traits, int mood, int avoidStyle) {
    const float c = std::clamp((traits.bpm - 70.0f) / 90.0f, 0.0f, 1.0f);
    const float l = 1.0f - c;
    const float d = traits.dens, e = 1.0f - d;
    const float m = traits.bass, a = traits.air;
    const bool pale = mood == MOOD_PALE, night = mood == MOOD_NIGHT;

    std::array<float, PARTICLE_STYLE_COUNT> w;
    w.fill(0.8f);
    w[0] = 1.2f + 0.5f * l;                  // GALAXY
    w[1] = 0.9f + 1.4f * m * c;              // TUNNEL
    w[2] = 0.8f + 1.4f * m;                  // OCEAN
    w[3] = 0.8f + 0.8f * m;                  // SPHERE
    w[4] = 0.8f + 1.4f * a * l;              // DRIFT
    w[5] = 1.0f + 0.6f * e;                  // STREAMS
    w[6] = 0.3f + 1.4f * c * a;              // WARP
    w[7] = pale ? 0.3f : 0.7f + a;           // CURTAINS
    w[8] = 0.8f + m;                         // HALOS
    w[9] = 0.8f + 0.5f * d;                  // HELIX
    w[10] = 0.8f + 0.8f * e;                 // BOKEH
    w[11] = 0.7f + 0.6f * d;                 // LATTICE
    w[12] = 0.9f + 0.8f * l;                 // FIREFLIES
    w[13] = 0.5f + 0.8f * a;                 // RAIN
    w[14] = 0.7f + 0.8f * c;                 // VORTEX
    w[15] = 0.8f + 0.8f * d;                 // WAVEFORM
    w[16] = 0.6f + c;                        // STARBURST
    w[17] = 0.8f + 0.4f * e;                 // ORBITS
    w[18] = night ? 0.5f : 0.9f;             // CONFETTI
    w[20] = 0.7f + 0.4f * d;                 // LADDER
    w[21] = 0.6f + 0.8f * c;                 // FOUNTAIN
    w[22] = night ? 0.5f : 1.0f;             // PETALS
    w[23] = 0.8f + 0.5f * e;                 // CONSTELLATION
    w[24] = 0.8f + 0.4f * m;                 // TORUS
    w[25] = 0.7f + 0.7f * m;                 // WALL
    w[26] = 0.5f + 0.8f * c;                 // COMETS
    w[27] = 0.5f + 0.8f * c * d;             // SPARKLERS
    w[28] = 0.7f + 0.6f * a;                 // BUBBLES
    w[31] = 0.6f + c;                        // BEAT RINGS
    w[32] = 0.7f + 0.6f * m;                 // PLASMA
    w[33] = 0.6f;                            // MOIRE
    w[34] = 0.8f + 0.5f * d;                 // SWARM
    w[36] = pale ? 0.4f : 0.8f + 0.4f * a;   // RIBBON
    w[37] = 0.4f + 0.8f * c;                 // METEORS
    w[38] = 0.8f + 0.5f * d;                 // SKYLINE
    w[39] = 0.8f + 0.5f * m;                 // CORONA
    w[40] = 0.7f + 0.6f * m;                 // DUNES
    w[41] = 0.6f + 0.8f * a;                 // WIND
    w[42] = 0.6f + 0.6f * c;                 // FIRE
    w[43] = 0.7f + 0.5f * l;                 // SEA
    w[44] = 0.6f + 0.8f * c;                 // FIREWORKS
    w[45] = 0.8f + 0.5f * l;                 // JELLYFISH
    w[46] = 0.8f + 0.6f * a;                 // DANDELION
    w[48] = 0.8f + 0.4f * l;                 // KOI
    w[49] = 0.8f + 0.4f * e;                 // LANTERNS
    w[50] = 0.8f + 0.5f * a;                 // SNOWFALL
    w[51] = 0.8f + 0.4f * d;                 // GEARS
    w[53] = 0.7f + 0.6f * m;                 // PULSE GRID
    w[58] = 0.7f + 0.5f * c;                 // EMBERS
    if (avoidStyle >= 0 && avoidStyle < PARTICLE_STYLE_COUNT) w[avoidStyle] = 0.0f;

    // Filtering reads the PARTICLES value of each style, style + 1.
    std::array<float, PARTICLE_STYLE_COUNT> filtered = w;
    bool any = false;
    for (int style = 0; style < PARTICLE_STYLE_COUNT; ++style) {
        if (!isOptionOn(FIELD_PARTICLES, style + 1)) filtered[style] = 0.0f;
        if (filtered[style] > 0.0f) any = true;
    }
    return weightedPick(state, any ? std::span<const float>(filtered) : std::span<const float>(w));
}

SceneCode drawSceneCode(const SongTraits& traits, uint64_t seed) {
    uint64_t state = seed;
    auto u = [&state] { return rng::uniform(state); };
    const float b = traits.bright, s = traits.bass, a = traits.air;
    SceneCode code;
    rng::next(state);

    // HUE: with a song, the key's place on the circle of fifths (30 degrees per
    // fifth) with a random offset of -2..+2 steps of 15 degrees.
    const uint64_t r = rng::next(state);
    if (traits.hash != 0) {
        const int fifths = ((7 * traits.key) % 12 + 12) % 12;
        const int h = static_cast<int>(r % 5) + 2 * fifths - 2;
        code[FIELD_HUE] = (h % 24 + 24) % 24;
    } else {
        code[FIELD_HUE] = static_cast<int>(r % 24);
    }

    const std::array<float, 4> moodWeights = {
        0.62f - 0.25f * b + (traits.minor ? 0.12f : 0.0f), 0.2f + 0.2f * b,
        0.08f + 0.22f * b * (1.0f - 0.5f * s), 0.12f + 0.2f * b};
    const int mood = filteredPick(state, FIELD_MOOD, moodWeights);
    code[FIELD_MOOD] = mood;
    const bool pale = mood == MOOD_PALE;

    std::array<float, 28> palette;
    palette.fill(1.5f);
    palette[0] = 3.0f;                                          // ANALOGOUS
    palette[1] = 2.0f;                                          // COMPLEMENTARY
    palette[2] = 1.2f;                                          // TRIADIC
    palette[3] = 0.8f;                                          // MONOCHROME
    palette[4] = 2.6f;                                          // DUOTONE
    palette[5] = 0.4f + 0.5f * b;                               // PASTEL RAINBOW
    palette[6] = 1.5f;                                          // SPLIT COMPLEMENT
    palette[7] = mood == MOOD_NIGHT ? 0.6f : 0.35f;             // INK + ACCENT
    code[FIELD_PALETTE] = filteredPick(state, FIELD_PALETTE, palette);

    std::array<float, 44> background;
    background.fill(1.0f);
    background[0] = 2.0f;                                       // GRADIENT
    background[1] = 1.8f;                                       // HALO
    background[2] = pale ? 0.4f : 1.2f;                         // HORIZON
    background[3] = pale ? 0.0f : 1.5f;                         // NEBULA
    background[5] = pale ? 0.0f : 1.0f + a;                     // AURORA SKY
    background[8] = pale ? 0.3f : 0.8f + 0.8f * s;              // GRID
    background[10] = background[17] = background[18] = background[21] = 0.9f;
    background[11] = pale ? 0.0f : 1.2f;                        // STARFIELD
    background[12] = 1.2f;                                      // DUAL GLOW
    background[15] = 0.7f;                                      // POLKA
    background[19] = pale ? 0.4f : 1.0f;                        // PLASMA
    background[20] = pale ? 0.5f : 1.0f;                        // SEA
    const int bg = filteredPick(state, FIELD_BACKGROUND, background);
    code[FIELD_BACKGROUND] = bg;

    int first = pickParticleStyle(state, traits, mood, -1);
    int second = -1;
    if (u() < 0.55f) second = pickParticleStyle(state, traits, mood, first);

    if (u() < 0.65f) {
        std::array<float, 38> surface;
        surface.fill(1.0f);
        surface[0] = 0.0f;
        surface[1] = 1.3f;                  // SMOKE
        surface[2] = 1.1f;                  // SILK
        surface[3] = 0.9f;                  // LAVA
        surface[4] = pale ? 0.5f : 1.0f;    // CAUSTICS
        surface[7] = pale ? 0.3f : 1.0f;    // AURORA
        surface[8] = 1.1f;                  // FOG
        surface[9] = pale ? 0.3f : 0.9f;    // BEAMS
        surface[10] = 0.9f;                 // FLOW RINGS
        surface[12] = surface[13] = 1.1f;   // SHADES, VORONOI
        surface[16] = 0.9f;                 // HEXES
        // Tiled and cellular patterns clash with horizons and sea-like particles.
        if (isOneOf(bg, {2, 8, 9, 20, 21}) || isSeaLikeParticleStyle(first) || isSeaLikeParticleStyle(second)) {
            for (int v : {13, 14, 15, 16, 22, 23, 24, 25, 29, 30, 33, 36}) surface[v] = 0.0f;
        }
        code[FIELD_SURFACE] = filteredPick(state, FIELD_SURFACE, surface);
        if (u() < 0.3f) {
            first = second = -1;
        } else if (second >= 0 && u() < 0.5f) {
            second = -1;
        }
    }

    code[FIELD_PARTICLES] = first + 1;
    code[FIELD_PARTICLES_2] = first >= 0 && second >= 0 ? second + 1 : 0;

    std::array<float, 42> blocks;
    blocks.fill(1.0f);
    blocks[0] = pale ? 0.8f : 3.0f;         // GLASS
    blocks[1] = pale ? 2.5f : 1.2f;         // SOLID
    blocks[2] = 1.2f;                       // WIRE
    blocks[3] = pale ? 0.3f : 1.3f;         // LANTERN
    blocks[4] = 1.3f;                       // INSET
    blocks[5] = 0.9f;                       // DOTS
    blocks[6] = 1.3f;                       // CRYSTAL
    blocks[8] = pale ? 0.4f : 1.1f;         // HOLO
    blocks[9] = 1.1f;                       // GRADIENT
    blocks[11] = pale ? 0.4f : 1.1f;        // NEON
    blocks[12] = 0.9f;                      // CIRCUIT
    blocks[14] = blocks[15] = 0.9f;         // CHECKER, RINGS
    blocks[16] = 1.1f;                      // BEVEL
    blocks[17] = blocks[18] = 0.9f;         // PIXEL, STRIPES
    blocks[19] = pale ? 0.5f : 1.0f;        // CORE
    blocks[20] = 0.8f;                      // HATCH
    blocks[21] = 0.9f;                      // BREATH
    const int block = filteredPick(state, FIELD_BLOCKS, blocks);
    code[FIELD_BLOCKS] = block;

    // Most block materials only come on plain shapes.
    const float g = (block <= 3 || isOneOf(block, {6, 8, 9, 11, 13, 16, 19, 21, 24, 26, 29, 32, 34, 40}))
                        ? 1.0f
                        : 0.0f;
    std::array<float, 24> shape;
    shape.fill(1.0f);
    shape[0] = 5.5f;                        // CUBE
    shape[1] = 2.5f;                        // ROUNDED
    shape[3] = g / 2.0f;                    // GEM
    for (int v : {2, 5, 11, 13, 16, 17, 18, 19, 21, 22, 23}) shape[v] = g;
    code[FIELD_SHAPE] = filteredPick(state, FIELD_SHAPE, shape);

    std::array<float, 38> frame;
    frame.fill(1.0f);
    frame[0] = 2.0f;                        // OUTLINE
    frame[1] = frame[2] = 1.5f;             // CORNERS, WELL
    frame[3] = 1.2f;                        // FLOOR
    for (int v : {5, 13, 14, 17}) frame[v] = 0.8f;
    code[FIELD_FRAME] = filteredPick(state, FIELD_FRAME, frame);

    std::array<float, 31> lock;
    lock.fill(1.0f);
    code[FIELD_LOCK_EFFECT] = filteredPick(state, FIELD_LOCK_EFFECT, lock);
    return code;
}

Scene makeScene(const SongTraits& traits, uint64_t seed) {
    return expandScene(drawSceneCode(traits, seed ^ splitmix64(traits.hash)));
}
