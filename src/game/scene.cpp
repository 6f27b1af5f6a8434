/*
 * Expands a scene code into a full Scene. The fields are clamped to their ranges and hashed into a
 * seed, and one generator state then draws every continuous parameter in a fixed order: colours,
 * particle layers, surface, block look, clear styles, camera and post effects. Any change to the
 * order or number of draws changes every later value for every code. Helpers map particle styles
 * to sprites, and shapes or surfaces to size ranges and strength factors. sceneFromCode parses
 * text into a code and falls back to makeScene when parsing fails.
 */
#include "game/scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "game/color.h"
#include "game/random.h"
#include "game/scene_generator.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Sprite weights of the particle styles that pick their sprite from a table.
constexpr float SPRITES_COMMON[20] = {3.0f, 0.7f, 1.0f, 0.6f, 0.8f, 0.3f, 0.4f, 0.5f, 0.5f, 0.5f,
                                      0.4f, 0.2f, 0.3f, 0.4f, 0.4f, 0.4f, 0.4f, 0.6f, 0.3f, 0.5f};
// Every table weights the same twenty sprites; weight 0 leaves a sprite out, e.g. the tunnel table
// never picks sprites 5, 11 or 12.
constexpr float SPRITES_TUNNEL[20] = {2.0f, 0.5f, 0.5f, 0.8f, 0.8f, 0.0f, 1.5f, 0.5f, 0.3f, 0.5f,
                                      0.3f, 0.0f, 0.0f, 0.3f, 0.3f, 0.5f, 0.5f, 0.5f, 0.8f, 0.3f};
constexpr float SPRITES_LATTICE[20] = {2.0f, 0.5f, 0.5f, 1.5f, 1.0f, 0.0f, 0.0f, 1.5f, 0.5f, 1.0f,
                                       0.5f, 0.0f, 0.0f, 1.0f, 0.3f, 1.0f, 1.0f, 0.3f, 0.3f, 0.5f};
constexpr float SPRITES_CONFETTI[20] = {0.0f, 0.0f, 0.0f, 2.0f, 1.5f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f,
                                        1.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f};
constexpr float SPRITES_PETALS[20] = {0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f,
                                      0.5f, 1.2f, 1.2f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f};
constexpr float SPRITES_PULSE_GRID[20] = {3.0f, 0.6f, 0.0f, 0.8f, 0.6f, 0.0f, 0.0f, 0.4f, 0.0f, 0.0f,
                                          0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.4f};

// Table styles pick by weight; some styles pick between two sprites by one or two uniform draws,
// e.g. style 6 gives sprite 6 with chance 0.8; fixed results take no draw, so each branch moves
// later draws differently.
int pickSprite(uint64_t& state, int style) {
    switch (style) {
        case 0: case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 14: case 15:
        case 16: case 17: case 19: case 20: case 21: case 23: case 24: case 25: case 27:
        case 29: case 30: case 31: case 32: case 33: case 34: case 35: case 36:
            return weightedPick(state, SPRITES_COMMON);
        case 1: return weightedPick(state, SPRITES_TUNNEL);
        case 11: return weightedPick(state, SPRITES_LATTICE);
        case 18: return weightedPick(state, SPRITES_CONFETTI);
        case 22: return weightedPick(state, SPRITES_PETALS);
        case 53: return weightedPick(state, SPRITES_PULSE_GRID);
        case 6: return rng::uniform(state) < 0.8f ? 6 : 0;  // WARP
        case 10:                                              // BOKEH
            if (rng::uniform(state) < 0.6f) return 5;
            return rng::uniform(state) < 0.5f ? 1 : 0;
        case 12: return rng::uniform(state) < 0.7f ? 0 : 2;   // FIREFLIES
        case 28: return rng::uniform(state) < 0.6f ? 1 : 14;  // BUBBLES
        case 38: return rng::uniform(state) < 0.5f ? 3 : 0;   // SKYLINE
        case 42: case 44: return rng::uniform(state) < 0.75f ? 0 : 2;  // FIRE, FIREWORKS
        case 51: return rng::uniform(state) < 0.7f ? 0 : 3;   // GEARS
        case 58: return rng::uniform(state) < 0.8f ? 0 : 2;   // EMBERS
        case 13: case 26: case 37: case 41: return 6;         // RAIN, COMETS, METEORS, WIND
        default: return 0;
    }
}

// Each step hashes the state so far and mixes in the field value shifted up 8 bits, with the field
// index in the low bits, so equal values in different fields still count differently; a last hash
// spreads the result.
uint64_t sceneSeed(const SceneCode& code) {
    uint64_t s = (static_cast<uint64_t>(code[0]) << 8) ^ 0x5ce7e1de7ull;
    for (int i = 1; i < SCENE_FIELD_COUNT; ++i) {
        s = splitmix64(s) ^ ((static_cast<uint64_t>(code[i]) << 8) | static_cast<uint64_t>(i));
    }
    return splitmix64(s);
}

// Block size range of the shapes that draw their own size.
bool blockSizeRange(int shape, float& lo, float& hi) {
    // Shapes without a range return false, and expandScene keeps its default size of 0.8 to 0.9.
    switch (shape) {
        case 2: lo = 0.85f; hi = 1.0f; return true;    // ORB
        case 3: lo = 0.95f; hi = 1.05f; return true;   // GEM
        case 7: lo = 0.86f; hi = 1.0f; return true;    // COIN
        case 9: lo = 0.84f; hi = 0.9f; return true;    // HEX
        case 10: lo = 0.8f; hi = 0.87f; return true;   // DIAMOND
        case 12: lo = 0.86f; hi = 0.98f; return true;  // CROSS
        case 13: case 19: lo = 0.86f; hi = 0.94f; return true;
        case 14: case 15: case 16: case 21: lo = 0.86f; hi = 0.96f; return true;
        case 17: case 20: lo = 0.8f; hi = 0.92f; return true;
        case 18: case 23: lo = 0.8f; hi = 0.88f; return true;
        case 22: lo = 0.84f; hi = 0.92f; return true;  // TRIANGLE
        default: return false;
    }
}

// Fine-patterned surfaces are drawn fainter.
float surfaceStrengthFactor(int surface) {
    // The factor multiplies the drawn strength, e.g. surface 5 keeps a quarter.
    switch (surface) {
        case 5: case 6: case 10: case 19: case 21: case 22: case 23: case 29: case 30:
        case 33: case 36:
            return 0.25f;
        case 13: case 15: case 16: return 0.4f;
        default: return 1.0f;
    }
}

} // namespace

int sceneMoodIndex(const Scene& scene) {
    // Rounds and clamps so a fractional or out-of-range mood still gives an index 0..3.
    return std::clamp(static_cast<int>(std::lround(scene.mood)), 0, 3);
}

int makeParticleLayer(uint64_t& state, const SongTraits& traits, ParticleLayer& out, int style,
                      int index) {
    const bool second = index != 0;
    out.kind = style;
    out.sprite = pickSprite(state, style);
    float u = rng::uniform(state);
    // The first layer's density follows the traits' density; the second stays within 0.12 to 0.35.
    out.density = second ? 0.12f + 0.23f * u : (0.7f + 0.5f * traits.dens) * (0.45f + 0.55f * u);
    // Sprites other than 0, 1, 5 and 6 are made 65% as dense.
    if (out.sprite != 0 && out.sprite != 1 && out.sprite != 5 && out.sprite != 6) out.density *= 0.65f;
    const float k = second ? 0.8f : 1.0f;
    out.size = k * (0.6f + 0.9f * rng::uniform(state));
    // 70 to 160 bpm maps to 0..1, e.g. 115 bpm gives 0.5 and a base speed factor of 1.0.
    const float c = std::clamp((traits.bpm - 70.0f) / 90.0f, 0.0f, 1.0f);
    out.speed = (0.7f + 0.6f * c) * (0.6f + 0.8f * rng::uniform(state));
    out.brightness = k * (0.6f + 0.5f * rng::uniform(state));
    for (float& p : out.params) p = rng::uniform(state);
    return out.sprite;
}

std::string sceneDescription(const Scene& scene) {
    std::string text = sceneValueName(FIELD_MOOD, static_cast<int>(std::lround(scene.mood)));
    text += " / ";
    text += sceneValueName(FIELD_BLOCKS, scene.blocks);
    text += " ";
    text += sceneValueName(FIELD_SHAPE, scene.shape);
    text += " / ";
    // Builds "mood / blocks shape / particles [+ second] [+ surface] / background"; surface 0 is
    // left out.
    if (scene.layerCount <= 0) {
        text += "NO PARTICLES";
    } else {
        text += particleStyleName(scene.layers[0].kind);
        if (scene.layerCount >= 2) {
            text += " + ";
            text += particleStyleName(scene.layers[1].kind);
        }
    }
    if (scene.surface > 0) {
        text += " + ";
        text += sceneValueName(FIELD_SURFACE, scene.surface);
    }
    text += " / ";
    text += sceneValueName(FIELD_BACKGROUND, scene.background);
    return text;
}

Scene expandScene(const SceneCode& given) {
    SceneCode code = given;
    for (int field = 0; field < SCENE_FIELD_COUNT; ++field) {
        // Clamping first keeps the seed, the code string and every lookup within each field's
        // range.
        code[field] = std::clamp(code[field], 0, sceneFieldCount(field) - 1);
    }
    const int mood = code[FIELD_MOOD];
    const int palette = code[FIELD_PALETTE];
    const int shape = code[FIELD_SHAPE];

    Scene sc;
    sc.seed = sceneSeed(code);
    sc.code = sceneCodeString(code);
    uint64_t state = sc.seed;
    auto u = [&state] { return rng::uniform(state); };
    // The first draw is skipped, so chroma comes from the second.
    rng::next(state);

    sc.chroma = 0.14f + 0.08f * u();
    sc.mood = static_cast<float>(mood);
    sc.palette = palette;
    // Hue steps are 1/24 of a turn, e.g. 6 gives π/2.
    sc.hue = static_cast<float>(code[FIELD_HUE]) * 2.0f * PI / 24.0f;
    sc.hueSpread = 0.15f + 0.35f * u();
    {
        // A near accent or one roughly opposite the base hue.
        const float near = (palette == 0 || palette == 3 || palette == 7) ? 0.4f : 0.6f;
        const float u1 = u(), u2 = u();
        // The offset lies in -0.4..0.4 radians or 2.2..4.0 radians.
        sc.accentHueOffset = u1 < near ? -0.4f + 0.8f * u2 : 2.2f + 1.8f * u2;
    }
    sc.backgroundChroma = 0.025f + 0.055f * u();
    sc.paletteSeed = rng::next(state);
    for (float& p : sc.backgroundParams) p = u();
    // Must come after every field it reads has been drawn.
    buildPalette(sc, 0.0f);

    sc.background = code[FIELD_BACKGROUND];
    // Default traits, so particle density and speed depend only on the code.
    const SongTraits neutral;
    sc.layerCount = 0;
    // Field value 0 means no layer and style = value - 1; a second layer exists only with a first.
    if (code[FIELD_PARTICLES] > 0) {
        makeParticleLayer(state, neutral, sc.layers[0], code[FIELD_PARTICLES] - 1, 0);
        sc.layerCount = 1;
        if (code[FIELD_PARTICLES_2] > 0) {
            makeParticleLayer(state, neutral, sc.layers[1], code[FIELD_PARTICLES_2] - 1, 1);
            sc.layerCount = 2;
        }
    }

    sc.surface = code[FIELD_SURFACE];
    sc.surfaceStrength = mood == MOOD_PALE ? 0.25f + 0.2f * u() : 0.3f + 0.3f * u();
    sc.surfaceStrength *= surfaceStrengthFactor(sc.surface);
    sc.surfaceScale = 0.7f + 0.8f * u();

    sc.blocks = code[FIELD_BLOCKS];
    sc.shape = shape;
    sc.roundness = 3.0f + 4.0f * u();
    // This draw is always made, even when a shape range replaces it, so later draws do not depend
    // on the shape.
    sc.blockSize = 0.8f + 0.1f * u();
    float lo = 0.0f, hi = 0.0f;
    if (blockSizeRange(shape, lo, hi)) {
        sc.blockSize = lo + (hi - lo) * u();
    } else if (shape == 0 && u() < 0.3f) {  // CUBE: sometimes flat tiles
        sc.blockDepth = 0.2f + 0.4f * u();
    }
    sc.edgeWidth = 0.04f + 0.1f * u();
    switch (mood) {
        case MOOD_NIGHT: case MOOD_DUSK: sc.emissive = 0.7f + 0.9f * u(); break;
        case MOOD_COLORFUL: sc.emissive = 0.35f + 0.45f * u(); break;
        default: sc.emissive = 0.15f + 0.25f * u(); break;
    }
    sc.fill = 0.25f + 0.4f * u();
    sc.ghostAlpha = 0.15f + 0.2f * u();
    sc.shapeExponent = shapeExponent(shape, sc.roundness);

    std::array<int, 22> styles;
    std::iota(styles.begin(), styles.end(), 0);
    // Fisher–Yates over 22 styles; the first three that are not 9 become the clear styles, so they
    // are distinct and never 9.
    for (int i = 21; i >= 1; --i) {
        int j = static_cast<int>(rng::next(state) % static_cast<uint64_t>(i + 1));
        std::swap(styles[i], styles[j]);
    }
    int taken = 0;
    for (int style : styles) {
        if (style == 9) continue;
        sc.clearStyles[taken++] = style;
        if (taken == 3) break;
    }

    sc.rays = u() < 0.5f ? 0.12f + 0.18f * u() : 0.0f;
    sc.rayCount = static_cast<float>(rng::next(state) % 10 + 5);
    sc.frame = code[FIELD_FRAME];
    sc.frameBrightness = 0.35f + 0.55f * u();
    sc.lockEffect = code[FIELD_LOCK_EFFECT];

    // The camera stands where 23 to 23.8 world units fill the field of view.
    sc.fov = 30.0f + 25.0f * u();
    // E.g. a 30° view and 23 units give 11.5 / tan 15°, about 42.9.
    sc.cameraDistance = (23.0f + 0.8f * u()) * 0.5f / std::tan(sc.fov * 0.5f * PI / 180.0f);
    sc.swayAmount = (u() + 0.2f) * 0.9f;
    sc.swaySpeed = 0.05f + 0.1f * u();

    switch (mood) {
        case MOOD_NIGHT: sc.bloom = 0.75f + 0.7f * u(); break;
        case MOOD_DUSK: sc.bloom = 0.35f + 0.45f * u(); break;
        default: sc.bloom = 0.12f + 0.18f * u(); break;
    }
    sc.bloomThreshold = 0.65f + 0.35f * u();
    sc.vignette = mood == MOOD_PALE ? 0.05f + 0.2f * u() : 0.15f + 0.4f * u();
    sc.chromatic = u() < 0.35f ? 0.0003f + 0.0008f * u() : 0.0f;
    sc.grain = 0.01f + 0.04f * u();
    sc.exposure = 0.95f + 0.2f * u();
    sc.saturation = mood == MOOD_COLORFUL ? 1.1f + 0.15f * u() : 0.95f + 0.2f * u();
    sc.scanlines = u() < 0.08f ? 0.03f + 0.04f * u() : 0.0f;
    sc.beatReact = (0.5f + 0.4f * u()) * 0.8f;
    sc.bassReact = 0.3f + 0.7f * u();
    sc.react2 = 0.3f + 0.7f * u();
    {
        const float u1 = u(), u2 = u();
        // Either sign with size 0.4 to 0.9.
        sc.levelHueShift = u1 < 0.5f ? 0.4f + 0.5f * u2 : -(0.4f + 0.5f * u2);
    }
    sc.description = sceneDescription(sc);
    return sc;
}

Scene sceneFromCode(const std::string& text, bool* ok) {
    SceneCode code;
    const bool parsed = parseSceneCode(text, code);
    // ok may be null; it reports whether the text parsed.
    if (ok) *ok = parsed;
    if (parsed) return expandScene(code);
    return makeScene(SongTraits{}, 0);  // neutral traits, seed 0
}
