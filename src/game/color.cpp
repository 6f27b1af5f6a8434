/*
 * Builds a scene's colours in OKLCH and stores them as linear RGB. buildPalette starts a private
 * generator from scene.paletteSeed, makes seven piece colours through one of 28 hue schemes plus
 * mood tweaks, shuffles them into the piece slots, then derives background, glow, accent, text and
 * particle colours by mood, and last the board, shadow and highlight tints. The generator draws
 * come in a fixed order, so one scene and hueShift always give the same palette, and adding or
 * moving a draw changes every later colour. Conversion to RGB goes through oklchToLinearRgb, which
 * lowers chroma until the colour fits the gamut.
 */
#include "game/color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "game/random.h"
#include "game/scene.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;

struct Oklch {
    float L = 0.0f;
    float c = 0.0f;
    float h = 0.0f;
};

// Hue tables of the schemes with fixed hues, one hue per colour.
constexpr float T_EARTH[7] = {0.45f, 0.75f, 1.15f, 2.35f, 0.25f, 1.6f, 2.9f};
// Hues in radians, indexed by colour number 0..6.
constexpr float T_CANDY[7] = {0.1f, 2.8f, 1.75f, 4.1f, 5.3f, 0.8f, 3.5f};
constexpr float T_AURORA[7] = {2.6f, 2.9f, 3.3f, 3.7f, 4.6f, 5.1f, 5.5f};
constexpr float T_CORAL[7] = {0.35f, 0.55f, 3.25f, 3.45f, 1.25f, 0.15f, 3.7f};
constexpr float T_RETRO[7] = {1.45f, 3.3f, 0.6f, 1.2f, 3.6f, 0.4f, 1.7f};
constexpr float T_BERRY[7] = {6.1f, 5.6f, 4.6f, 0.15f, 5.2f, 4.3f, 5.9f};
constexpr float T_VAPOR[7] = {5.9f, 3.4f, 5.2f, 3.7f, 6.2f, 4.9f, 3.2f};
constexpr float T_AUTUMN[7] = {0.5f, 0.85f, 0.15f, 1.3f, 0.65f, 6.1f, 1.05f};
constexpr float T_PRIMARY[7] = {0.5f, 1.75f, 4.5f, 0.45f, 1.8f, 4.4f, 0.1f};

// Lightness base of the piece colours by mood: NIGHT, DUSK, PALE, COLORFUL.
constexpr float LIGHTNESS_BASE[4] = {0.68f, 0.74f, 0.6f, 0.72f};

float wrapAngle(float h) {
    // Maps any angle into 0..2π; e.g. -0.5 becomes about 5.78.
    float w = std::fmod(h, TWO_PI);
    return w < 0.0f ? w + TWO_PI : w;
}

// Moves a hue out of the muddy yellow band (0.95..2.1 once wrapped) to the
// nearer side; other hues are returned unchanged.
float avoidYellow(float h) {
    float w = wrapAngle(h);
    // 1.2 is nearer the low edge and goes to 0.7; 1.8 is nearer the high edge and goes to 2.35.
    // Hues outside the band come back unwrapped.
    if (w > 0.95f && w < 2.1f) return (w - 0.95f < 2.1f - w) ? 0.7f : 2.35f;
    return h;
}

Vec3 toRgb(Oklch c) { return oklchToLinearRgb(c.L, c.c, c.h); }

float cube(float x) { return x * x * x; }

// Everything a scheme reads for colour j.
struct SchemeInput {
    int j = 0;
    // The jitter lies in -0.04..0.04.
    float t = 0.0f;       // j / 6
    float u = 0.0f;       // t - 0.5
    float jitter = 0.0f;  // J
    float H0 = 0.0f;
    float sinH0 = 0.0f;
    float f = 0.0f;       // lightness base
    float l = 0.0f;       // chroma base
    float hueSpread = 0.0f;
    bool pale = false;
};

// The scheme's hue before jitter; replaces L or c where the scheme says so.
float schemeHue(int palette, const SchemeInput& in, float& L, float& c) {
    const int j = in.j;
    const float t = in.t, u = in.u, f = in.f, l = in.l, H0 = in.H0, sn = in.sinH0;
    const float odd = static_cast<float>(j % 2);
    const float half = static_cast<float>(j / 2);
    switch (palette) {
        case 0:  // ANALOGOUS
            return H0 + static_cast<float>(j - 3) * (0.26f + 0.15f * (in.hueSpread - 0.15f));
        case 1:  // COMPLEMENTARY
            return H0 + PI * odd + 0.12f * half - 0.18f;
        case 2:  // TRIADIC
            return H0 + static_cast<float>(j % 3) * TWO_PI / 3.0f + 0.14f * static_cast<float>(j / 3);
        case 3:  // MONOCHROME
            L = f + u * (in.pale ? 0.3f : 0.24f);
            c = l * (in.pale ? 0.85f + 0.4f * t : 0.5f + 0.7f * t);
            return H0 + in.jitter;
        case 4:  // DUOTONE
            return H0 + 5.0f * t * in.hueSpread;
        case 5:  // PASTEL RAINBOW
            c = 0.62f * l;
            return H0 + TWO_PI * static_cast<float>(j) / 7.0f;
        case 6:  // SPLIT COMPLEMENT
            return H0 + 2.6f * static_cast<float>(j % 3 - 1) + 0.1f * static_cast<float>(j / 3);
        case 7:  // INK + ACCENT
            L = (in.pale ? 0.35f : 0.68f) - 0.05f * static_cast<float>(j % 3);
            c = (in.pale ? 0.025f : 0.07f) + 0.02f * odd;
            return H0 + in.jitter;
        case 8:  // SUNSET RAMP
            L = f + 0.18f * (0.5f - t);
            c = 1.1f * l;
            return H0 + 0.3f - 1.7f * t;
        case 9:  // JEWEL TONES
            L = f - (in.pale ? 0.06f : 0.1f) + 0.08f * u;
            c = std::min(1.4f * l, 0.25f);
            return H0 + TWO_PI * static_cast<float>(j) / 7.0f;
        case 10:  // NEON PAIR
            c = std::min(1.5f * l, 0.27f);
            return H0 + 2.4f * odd + 0.08f * half;
        case 11:  // EARTH
            L = f + 0.26f * u;
            c = 0.7f * l;
            return T_EARTH[j] + 0.15f * sn;
        case 12:  // ICE
            L = f + 0.05f + 0.14f * u;
            c = 0.8f * l;
            return 3.3f + 1.9f * t + 0.15f * sn;
        case 13:  // CANDY
            L = (in.pale ? 0.72f : 0.86f) + 0.06f * u;
            c = 0.11f;
            return T_CANDY[j] + 0.1f * sn;
        case 14:  // TETRADIC
            return H0 + static_cast<float>(j % 4) * PI / 2.0f + 0.15f * static_cast<float>(j / 4);
        case 15:  // GOLDEN ANGLE
            return H0 + 2.39996f * static_cast<float>(j);
        case 16:  // TWILIGHT
            L = f + 0.18f * u;
            c = 1.1f * l;
            return 4.2f + 1.9f * t + 0.1f * sn;
        case 17:  // FOREST: the last colour follows the base hue
            L = f + 0.22f * u;
            c = l * (j == 6 ? 1.2f : 0.9f);
            return j == 6 ? H0 : 2.4f + t + 0.1f * sn;
        case 18:  // AURORA
            L = f + 0.16f * u;
            return T_AURORA[j] + 0.12f * sn;
        case 19:  // CORAL REEF
            if (j == 4) c = 0.7f * l;
            return T_CORAL[j] + 0.1f * sn;
        case 20:  // SUNRISE
            L = f + 0.12f * t - 0.04f;
            return 6.0f + 1.6f * t + 0.1f * sn;
        case 21:  // DEEP SEA
            L = f - 0.08f + 0.2f * t;
            return 4.6f - 1.4f * t + 0.1f * sn;
        case 22:  // RETRO
            L = f + 0.06f * static_cast<float>(j % 3 - 1);
            c = 0.85f * l;
            return T_RETRO[j] + 0.08f * sn;
        case 23:  // CITRUS
            L = f + 0.04f + 0.1f * u;
            return 0.75f + 1.6f * t + 0.08f * sn;
        case 24:  // BERRY
            L = f - 0.04f + 0.14f * u;
            return T_BERRY[j] + 0.1f * sn;
        case 25:  // VAPORWAVE
            return T_VAPOR[j] + 0.1f * sn;
        case 26:  // AUTUMN
            L = f - 0.06f + 0.16f * u;
            return T_AUTUMN[j] + 0.08f * sn;
        default:  // 27 PRIMARY
            // Colours 1 and 4 are lifted to a lightness of at least 0.86.
            if (j == 1 || j == 4) L = std::max(L, 0.86f);
            c = std::min(1.4f * l, 0.26f);
            return T_PRIMARY[j];
    }
}

// Mood adjustments of one piece colour: PALE keeps dark colours out of the
// yellow band; NIGHT and DUSK lift yellows (never darken them).
void adjustForMood(int mood, Oklch& col) {
    if (mood == MOOD_PALE) {
        // Only dark colours (L at most 0.7) are moved, so light pale yellows stay.
        if (col.L <= 0.7f) col.h = avoidYellow(col.h);
    } else if (mood == MOOD_NIGHT || mood == MOOD_DUSK) {
        // A triangular weight, 1 at hue 1.85 and 0 from 0.7 rad away; std::remainder gives the
        // signed distance, so wraparound is handled. At hue 2.2 the weight is 0.5, so L rises to
        // at least 0.80 and chroma grows by 20%.
        float g = std::max(1.0f - std::fabs(std::remainder(col.h - 1.85f, TWO_PI)) / 0.7f, 0.0f);
        col.L = std::max(col.L, 0.68f + 0.24f * g);
        col.c = col.c * (1.0f + 0.4f * g);
    }
}

// Background, glow, accent, text and particle colours of a mood.
struct MoodColors {
    Oklch top, bottom, glow, accent, text, colA, colB, colC;
    // Copied to scene.pale: 0 at night, 0.25 at dusk and in COLORFUL, 1 in PALE.
    float pale = 0.0f;
};

} // namespace

Vec3 oklabToLinearRgb(Vec3 lab) {
    // The standard Oklab-to-linear-sRGB transform: x is L, y is a, z is b. The result is not
    // clamped and may leave 0..1.
    const float l_ = lab.x + 0.3963377774f * lab.y + 0.2158037573f * lab.z;
    const float m_ = lab.x - 0.1055613458f * lab.y - 0.0638541728f * lab.z;
    const float s_ = lab.x - 0.0894841775f * lab.y - 1.2914855480f * lab.z;
    const float l = cube(l_), m = cube(m_), s = cube(s_);
    return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
            -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
            -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

Vec3 linearRgbToOklab(Vec3 rgb) {
    const float l = 0.4122214708f * rgb.x + 0.5363325363f * rgb.y + 0.0514459929f * rgb.z;
    const float m = 0.2119034982f * rgb.x + 0.6806995451f * rgb.y + 0.1073969566f * rgb.z;
    const float s = 0.0883024619f * rgb.x + 0.2817188376f * rgb.y + 0.6299787005f * rgb.z;
    // cbrt keeps the sign of negative inputs, so out-of-gamut colours still convert.
    const float l_ = std::cbrt(l), m_ = std::cbrt(m), s_ = std::cbrt(s);
    return {0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
            1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
            0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

Vec3 oklchToLinearRgb(float L, float c, float h) {
    const float cosH = std::cos(h), sinH = std::sin(h);
    // Each failed attempt cuts chroma by 12%; after 24 it is about 0.047 of the start. A chroma
    // below 0.001 is accepted even when out of gamut, and the clamp then handles lightness outside
    // 0..1.
    for (int attempt = 0; attempt < 24; ++attempt) {
        Vec3 rgb = oklabToLinearRgb({L, c * cosH, c * sinH});
        auto inside = [](float v) { return v >= -0.0001f && v <= 1.0001f; };
        if ((inside(rgb.x) && inside(rgb.y) && inside(rgb.z)) || c < 0.001f) {
            return {std::clamp(rgb.x, 0.0f, 1.0f), std::clamp(rgb.y, 0.0f, 1.0f),
                    std::clamp(rgb.z, 0.0f, 1.0f)};
        }
        c *= 0.88f;
    }
    // When nothing fits, L cubed is the exact achromatic value, since each transform row sums to
    // 1.
    const float grey = cube(L);
    return {grey, grey, grey};
}

Vec3 mixOklab(Vec3 a, Vec3 b, float t) {
    // The endpoints come back unchanged, with no round trip through Oklab.
    if (t <= 0.0f) return a;
    if (t >= 1.0f) return b;
    Vec3 la = linearRgbToOklab(a), lb = linearRgbToOklab(b);
    Vec3 rgb = oklabToLinearRgb(la + (lb - la) * t);
    // Only negatives are clipped; components above 1 pass through.
    return {std::max(rgb.x, 0.0f), std::max(rgb.y, 0.0f), std::max(rgb.z, 0.0f)};
}

void buildPalette(Scene& scene, float hueShift) {
    scene.hueShift = hueShift;
    const float H0 = scene.hue + hueShift;
    const int mood = sceneMoodIndex(scene);
    // Out-of-range indices fall to ANALOGOUS or PRIMARY.
    const int palette = std::clamp(scene.palette, 0, 27);
    const bool pale = mood == MOOD_PALE;
    uint64_t s = scene.paletteSeed;
    // Advances the state once before any draw; dropping this shifts every colour.
    rng::next(s);

    SchemeInput in;
    in.H0 = H0;
    in.sinH0 = std::sin(H0);
    in.f = LIGHTNESS_BASE[mood];
    // PALE scales chroma up into 0.13..0.24 (0.15 becomes 0.195); COLORFUL uses a fixed 0.32.
    in.l = pale                      ? std::clamp(scene.chroma * 1.3f, 0.13f, 0.24f)
           : mood == MOOD_COLORFUL ? 0.32f
                                     : scene.chroma;
    in.hueSpread = scene.hueSpread;
    in.pale = pale;

    std::array<Oklch, 7> colors;
    for (int j = 0; j < 7; ++j) {
        in.j = j;
        in.t = static_cast<float>(j) / 6.0f;
        in.u = in.t - 0.5f;
        in.jitter = -0.04f + 0.08f * rng::uniform(s);
        const float u2 = rng::uniform(s);
        Oklch col;
        // Two draws per colour; the lightness ramps 0.14 across the seven colours plus noise of
        // ±0.03, so colour 0 starts near f - 0.07.
        col.L = in.f + 0.14f * in.u + (-0.03f + 0.06f * u2);
        col.c = in.l;
        col.h = schemeHue(palette, in, col.L, col.c) + in.jitter;
        adjustForMood(mood, col);
        colors[j] = col;
    }

    std::array<int, 7> order{0, 1, 2, 3, 4, 5, 6};
    for (int i = 6; i >= 1; --i) {
        // A Fisher–Yates shuffle, so which piece type gets which colour depends on the seed.
        int k = static_cast<int>(rng::next(s) % static_cast<uint64_t>(i + 1));
        std::swap(order[i], order[k]);
    }
    float sumSin = 0.0f, sumCos = 0.0f;  // chroma-weighted mean hue, for COLORFUL
    for (int p = 0; p < 7; ++p) {
        const Oklch& col = colors[order[p]];
        scene.pieces[p] = toRgb(col);
        // A chroma-weighted vector sum, so near-grey colours barely move the mean hue that atan2
        // takes later.
        sumSin += col.c * std::sin(col.h);
        sumCos += col.c * std::cos(col.h);
    }

    float F = H0 + scene.accentHueOffset;
    if (!pale) F = avoidYellow(F);
    // INK + ACCENT pins E to H0 and consumes no draw, so its shadow and highlight use different
    // draws from other schemes.
    const float E = palette == 7 ? H0 : H0 + (-0.6f + 1.2f * rng::uniform(s));

    const auto& bp = scene.backgroundParams;
    const float bc = scene.backgroundChroma;
    const float l = in.l;
    MoodColors m;
    float bottomL = 0.0f;
    switch (mood) {
        case MOOD_NIGHT:
            // Each mood reads backgroundParams[0..3].
            bottomL = 0.13f + 0.1f * bp[1];
            m.top = {0.07f + 0.07f * bp[0], bc, F};
            m.bottom = {bottomL, 1.2f * bc, F + 0.35f * (bp[2] - 0.5f)};
            m.glow = {0.42f + 0.1f * bp[3], std::min(0.03f + 2.5f * bc, 0.16f), avoidYellow(E)};
            m.accent = {0.82f, 0.13f, E};
            m.text = {0.93f, 0.02f, H0};
            m.colA = {0.78f, 1.2f * l, H0};
            m.colB = {0.75f, 0.14f, E + 0.5f};
            m.colC = {0.84f, 0.09f, F + 0.4f};
            m.pale = 0.0f;
            break;
        case MOOD_DUSK:
            bottomL = 0.42f + 0.14f * bp[1];
            m.top = {0.26f + 0.1f * bp[0], 0.02f + 1.5f * bc, F};
            m.bottom = {bottomL, 0.03f + 1.8f * bc, F + 0.8f * (bp[2] - 0.3f)};
            m.glow = {0.8f, 0.09f, E};
            m.accent = {0.9f, 0.08f, E};
            m.text = {0.96f, 0.02f, H0};
            m.colA = {0.88f, 0.8f * l, H0};
            m.colB = {0.85f, 0.1f, E + 0.5f};
            m.colC = {0.9f, 0.07f, F + 0.4f};
            m.pale = 0.25f;
            break;
        case MOOD_PALE:
            bottomL = 0.83f + 0.06f * bp[1];
            m.top = {0.93f + 0.04f * bp[0], 0.35f * bc, F};
            m.bottom = {bottomL, 0.006f + 0.5f * bc, F + 0.5f * (bp[2] - 0.5f)};
            m.glow = {0.9f, 0.07f, avoidYellow(E)};
            m.accent = {0.5f, 0.12f, E};
            m.text = {0.3f, 0.03f, H0};
            m.colA = {0.66f, std::min(0.45f * l, 0.06f), avoidYellow(H0)};
            m.colB = {0.72f, 0.05f, avoidYellow(E + 0.5f)};
            m.colC = {0.68f, 0.05f, avoidYellow(F + 0.4f)};
            m.pale = 1.0f;
            break;
        default: {  // COLORFUL: built around the pieces' mean hue
            // The seed's low bit picks which side of the mean hue the background turns to.
            const float sigma = (scene.paletteSeed & 1u) ? 1.0f : -1.0f;
            const float e = avoidYellow(std::atan2(sumSin, sumCos) + sigma * (0.2f + 0.3f * bp[2]));
            bottomL = 0.4f + 0.12f * bp[1];
            m.top = {0.52f + 0.12f * bp[0], bc + 0.3f, e};
            m.bottom = {bottomL, 1.1f * (bc + 0.3f), e + sigma * (0.2f + 0.3f * bp[3])};
            m.glow = {0.72f, 0.3f, e - 0.5f};
            m.accent = {0.92f, 0.1f, E};
            m.text = {0.98f, 0.02f, H0};
            m.colA = {0.88f, 0.16f, e + 0.3f};
            m.colB = {0.84f, 0.2f, e - 0.9f};
            m.colC = {0.93f, 0.1f, e + 1.6f};
            m.pale = 0.25f;
            break;
        }
    }
    // Only dark bottoms leave the yellow band; light ones keep their hue.
    if (bottomL <= 0.7f) m.bottom.h = avoidYellow(m.bottom.h);

    scene.top = toRgb(m.top);
    scene.bottom = toRgb(m.bottom);
    scene.glow = toRgb(m.glow);
    scene.accent = toRgb(m.accent);
    scene.text = toRgb(m.text);
    scene.colA = toRgb(m.colA);
    scene.colB = toRgb(m.colB);
    scene.colC = toRgb(m.colC);
    scene.pale = m.pale;

    // The board keeps off the greens and yellows.
    float g = wrapAngle(E);
    // Hues between 0.9 and 2.6 go to the nearer edge, split at 1.75.
    if (g > 0.9f && g < 2.6f) g = g < 1.75f ? 0.6f : 2.9f;
    scene.board = oklchToLinearRgb(0.97f, 0.045f, g);
    // The shadow takes roughly the opposite hue within ±0.8 rad and the highlight a hue within
    // ±0.5 rad of H0; these are the last two draws.
    scene.shadowTint = oklchToLinearRgb(0.5f, 0.12f, H0 + PI + (-0.8f + 1.6f * rng::uniform(s)));
    scene.highlight = oklchToLinearRgb(0.8f, 0.1f, H0 + (rng::uniform(s) - 0.5f));
}
