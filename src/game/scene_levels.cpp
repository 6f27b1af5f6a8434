/*
 * Derives per-level variants of a base scene and blends two scenes. sceneForLevel returns level 1
 * unchanged and calms level 0 and below. Above 1 it intensifies the scene and adds a particle
 * layer, drawn from a stream seeded by the level and the base seed, so each level repeats. It then
 * passes a level hue shift to buildPalette and rewrites the description. lerpScenesInto blends
 * continuous fields and takes discrete ones whole from the nearer end.
 */
#include "game/scene_levels.h"

#include <algorithm>
#include <cmath>

#include "game/color.h"
#include "game/random.h"
#include "game/scene_generator.h"

namespace {

void makeCalm(Scene& v) {
    v.chroma *= 0.88f;
    v.backgroundChroma *= 0.75f;
    // Hides a second layer by count only; its data stays in layers[1].
    v.layerCount = std::min(v.layerCount, 1);
    v.layers[0].brightness *= 0.6f;
    v.layers[0].density *= 0.45f;
    v.surfaceStrength *= 0.65f;
    v.bloom *= 0.55f;
    v.emissive *= 0.85f;
    v.exposure *= 0.95f;
    v.saturation = std::clamp(v.saturation * 0.96f, 0.85f, 1.2f);
    // Vignette grows by 0.15 but is capped at 0.7.
    v.vignette = std::min(v.vignette + 0.15f, 0.7f);
    v.cameraDistance *= 1.05f;  // the camera steps back
}

void makePeak(Scene& v, float amount, uint64_t& s) {
    const int mood = sceneMoodIndex(v);
    // amount is clamped to 0..1, so chroma is scaled by 1.3 to 1.5 and capped at 0.24: 0.12 with
    // amount 1 gives 0.18.
    v.chroma = std::min((1.3f + 0.2f * std::clamp(amount, 0.0f, 1.0f)) * v.chroma, 0.24f);
    // Pale moods grow less: 0.04 becomes min(0.062, 0.06) = 0.06 when pale, or 0.092 otherwise.
    v.backgroundChroma = mood == MOOD_PALE ? std::min(v.backgroundChroma * 1.3f + 0.01f, 0.06f)
                                           : std::min(v.backgroundChroma * 1.8f + 0.02f, 0.14f);

    // An extra particle layer unlike the first (and, if there is one, unlike the
    // old second), kept off sea-like styles on cellular surfaces.
    const SongTraits neutral;
    // Default SongTraits make the weights depend only on mood, and the first layer's style is
    // excluded.
    const int avoid = v.layers[0].kind;
    int style = pickParticleStyle(s, neutral, mood, avoid);
    // One retry if the draw repeats the old second layer. This can still repeat it.
    if (v.layerCount >= 2 && style == v.layers[1].kind) style = pickParticleStyle(s, neutral, mood, avoid);
    // Surfaces 13..16 get up to 8 redraws away from sea-like styles.
    for (int i = 0; i < 8 && v.surface >= 13 && v.surface <= 16 && isSeaLikeParticleStyle(style); ++i) {
        style = pickParticleStyle(s, neutral, mood, avoid);
    }
    // With no layer the new one fills slot 0; otherwise it replaces slot 1.
    const bool hadLayer = v.layerCount >= 1;
    ParticleLayer& added = v.layers[hadLayer ? 1 : 0];
    makeParticleLayer(s, neutral, added, style, 1);
    // Thinned when a surface is also drawn.
    if (hadLayer && v.surface > 0) added.density *= 0.7f;
    v.layerCount = hadLayer ? 2 : 1;

    v.surfaceStrength = std::min(v.surfaceStrength * 1.1f, 0.8f);
    v.layers[0].density = std::min(v.layers[0].density * 1.15f, 1.0f);
    v.layers[0].brightness *= 1.1f;
    v.layers[1].brightness *= 1.1f;
    v.bloom *= 1.3f;
    v.emissive *= 1.25f;
    v.saturation = std::clamp(v.saturation * 1.12f, 0.8f, 1.3f);
    v.vignette = std::max(v.vignette - 0.08f, 0.05f);
    v.edgeWidth = std::min(v.edgeWidth * 1.2f, 0.18f);
    v.cameraDistance *= 0.97f;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }
Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

} // namespace

Scene sceneForLevel(const Scene& base, int level, float amount) {
    Scene v = base;
    if (level == 1) return v;
    // Hashes the level, then mixes in the base seed, so the same base and level always draw the
    // same peak layer.
    uint64_t s = splitmix64(splitmix64(static_cast<uint64_t>(level) + 0xe7011eull) ^ base.seed);
    float hueShift = 0.0f;
    if (level <= 0) {
        makeCalm(v);
        // With the default levelHueShift of 0.3, calm gives -0.24 and peak gives +0.42.
        hueShift = -0.8f * v.levelHueShift;
    } else {
        makePeak(v, amount, s);
        hueShift = 1.4f * v.levelHueShift;
    }
    buildPalette(v, hueShift);
    // Regenerated because layers and counts may have changed.
    v.description = sceneDescription(v);
    return v;
}

Scene lerpScenes(const Scene& a, const Scene& b, float t) {
    Scene r;
    lerpScenesInto(r, a, b, t);
    return r;
}

void lerpScenesInto(Scene& r, const Scene& a, const Scene& b, float t) {
    // Discrete fields (layers, ids, seed, code, description) come whole from a below t = 0.5 and
    // from b from 0.5 upward. The assignments after this overwrite only continuous fields.
    r = t < 0.5f ? a : b;
    r.top = lerp(a.top, b.top, t);
    r.bottom = lerp(a.bottom, b.bottom, t);
    r.glow = lerp(a.glow, b.glow, t);
    for (size_t i = 0; i < r.pieces.size(); ++i) r.pieces[i] = lerp(a.pieces[i], b.pieces[i], t);
    r.accent = lerp(a.accent, b.accent, t);
    r.text = lerp(a.text, b.text, t);
    r.colA = lerp(a.colA, b.colA, t);
    r.colB = lerp(a.colB, b.colB, t);
    r.colC = lerp(a.colC, b.colC, t);
    r.board = lerp(a.board, b.board, t);
    r.shadowTint = lerp(a.shadowTint, b.shadowTint, t);
    r.highlight = lerp(a.highlight, b.highlight, t);
    r.pale = lerp(a.pale, b.pale, t);
    for (size_t i = 0; i < r.backgroundParams.size(); ++i) {
        r.backgroundParams[i] = lerp(a.backgroundParams[i], b.backgroundParams[i], t);
    }
    r.surfaceStrength = lerp(a.surfaceStrength, b.surfaceStrength, t);
    r.blockSize = lerp(a.blockSize, b.blockSize, t);
    r.blockDepth = lerp(a.blockDepth, b.blockDepth, t);
    r.edgeWidth = lerp(a.edgeWidth, b.edgeWidth, t);
    r.emissive = lerp(a.emissive, b.emissive, t);
    r.fill = lerp(a.fill, b.fill, t);
    r.ghostAlpha = lerp(a.ghostAlpha, b.ghostAlpha, t);
    r.frameBrightness = lerp(a.frameBrightness, b.frameBrightness, t);
    r.cameraDistance = lerp(a.cameraDistance, b.cameraDistance, t);
    r.fov = lerp(a.fov, b.fov, t);
    r.swayAmount = lerp(a.swayAmount, b.swayAmount, t);
    r.swaySpeed = lerp(a.swaySpeed, b.swaySpeed, t);
    r.cameraHeight = lerp(a.cameraHeight, b.cameraHeight, t);
    r.bloom = lerp(a.bloom, b.bloom, t);
    r.bloomThreshold = lerp(a.bloomThreshold, b.bloomThreshold, t);
    r.vignette = lerp(a.vignette, b.vignette, t);
    r.chromatic = lerp(a.chromatic, b.chromatic, t);
    r.grain = lerp(a.grain, b.grain, t);
    r.exposure = lerp(a.exposure, b.exposure, t);
    r.saturation = lerp(a.saturation, b.saturation, t);
    r.scanlines = lerp(a.scanlines, b.scanlines, t);
    r.beatReact = lerp(a.beatReact, b.beatReact, t);
    r.bassReact = lerp(a.bassReact, b.bassReact, t);
    r.react2 = lerp(a.react2, b.react2, t);
    r.hueShift = lerp(a.hueShift, b.hueShift, t);
    // Blended in log space, so exponents 2 and 24 meet at sqrt(48), about 6.9, at t = 0.5, rather
    // than 13. Both exponents must be positive.
    const float logA = std::log(a.shapeExponent), logB = std::log(b.shapeExponent);
    r.shapeExponent = std::exp(logA + (logB - logA) * t);
}
