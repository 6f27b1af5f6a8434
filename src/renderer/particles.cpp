/*
 * Decides how many instances each particle layer draws and with which uniforms. particleDraws
 * lists the previous scene's layers while a transition runs, then the current scene's, each with
 * its blend weight. drawParticleLayers walks that list, and drawParticleLayer skips faint layers,
 * fills a ParticleUniforms through makeParticleUniforms and issues one instanced draw of a
 * four-vertex strip. particleInstanceCount scales the layer's density by a per-kind factor, then
 * reshapes the result for kinds laid out as square grids, cubes, grid layers or skyline rows.
 */
#include "renderer/particles.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "renderer/board_instances.h"
#include "renderer/gl_uniforms.h"
#include "renderer/renderer.h"
#include "renderer/transitions.h"

namespace {

using namespace particle_kind;

// Count factors in thousandths, by kind: integers, so that density 1 gives
// exactly 26 x the entry.
constexpr std::array<int, PARTICLE_STYLE_COUNT> COUNT_FACTOR_MILLI = {
    1000, 500, 1000, 500, 350, 300, 250, 1000,  // GALAXY TUNNEL OCEAN SPHERE DRIFT STREAMS WARP CURTAINS
    450,  350, 9,    1000, 50, 200, 500, 250,   // HALOS HELIX BOKEH LATTICE FIREFLIES RAIN VORTEX WAVEFORM
    350,  400, 80,   300, 350, 250, 60,  150,   // STARBURST ORBITS CONFETTI SNOWGLOBE LADDER FOUNTAIN PETALS CONSTELLATION
    500,  500, 30,   150, 40,  300, 400, 300,   // TORUS WALL COMETS SPARKLERS BUBBLES CUBE INFINITY BEAT RINGS
    250,  400, 350,  350, 300, 20,  400, 300,   // PLASMA MOIRE SWARM SPIRALS RIBBON METEORS SKYLINE CORONA
    400,  120, 300,  400, 120, 140, 140, 100,   // DUNES WIND FIRE SEA FIREWORKS JELLYFISH DANDELION PENDULUMS
    80,   200, 50,   300, 160, 1000, 80, 200,   // KOI LANTERNS SNOWFALL GEARS SPIROGRAPH PULSE GRID BIRDS BUTTERFLIES
    100,  160, 45,   50,  220, 80,  55,  160,   // ATOMS RAINDROPS EMBERS SUNFLOWER TENTACLES MANDALA SATELLITES NOTES
};

// Square grids of 60..150 points a side.
constexpr int GRID_MIN_SIDE = 60;
constexpr int GRID_MAX_SIDE = 150;
constexpr int SKYLINE_MIN = 3840;    // 60 rows of 64
constexpr int SKYLINE_MAX_ROWS = 160;

constexpr float PI = std::numbers::pi_v<float>;

// The factor of kind in thousandths; 1000 for kinds outside 0..63.
int countFactorMilli(int kind) {
    return kind >= 0 && kind < PARTICLE_STYLE_COUNT ? COUNT_FACTOR_MILLI[static_cast<size_t>(kind)] : 1000;
}

// These kinds get a square number of points, side clamped to 60..150; 150 a side is 22500 points.
bool isSquareGrid(int kind) {
    return kind == OCEAN || kind == WALL || kind == PLASMA || kind == DUNES || kind == SEA;
}

// trunc(x) of a value already known to lie in 0..limit (NaN counts as 0).
int truncWithin(double x, double limit) {
    // The negated comparison sends NaN as well as zero and negatives to 0.
    if (!(x > 0.0)) return 0;
    // Taking the min before the cast keeps the conversion within int range.
    return static_cast<int>(std::min(x, limit));
}

} // namespace

float particleCountFactor(int kind) { return static_cast<float>(countFactorMilli(kind)) / 1000.0f; }

int particleInstanceCount(int kind, float density) {
    // A NaN density fails the comparison and counts as 0, like any density at or below 0.
    const double rho = density > 0.0f ? static_cast<double>(density) : 0.0;  // NaN too
    // Worked in double, so a factor entry times 26 times the density is exact for whole densities;
    // for example OCEAN at density 1 gives 26000.
    int n = truncWithin(rho * 26.0 * countFactorMilli(kind), PARTICLE_MAX_INSTANCES);
    if (isSquareGrid(kind)) {
        // OCEAN at density 1: sqrt(26000) truncates to 161, clamps to 150, so n = 22500 before the
        // final clamp.
        const int q = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n))), GRID_MIN_SIDE,
                                 GRID_MAX_SIDE);
        n = q * q;
    } else if (kind == LATTICE) {
        // The cube side is 8..38; at density 1 it is 6 + 8 = 14, giving 2744 points.
        const int q = truncWithin(rho * 6.0, 30.0) + 8;  // 38^3 is far above the clamp
        n = q * q * q;
    } else if (kind == SKYLINE) {
        // Below SKYLINE_MIN the count is raised to it. Above it, the count is cut down to whole
        // rows of SKYLINE_COLUMNS, at most 160 rows.
        n = n < SKYLINE_MIN ? SKYLINE_MIN : std::min(n / SKYLINE_COLUMNS, SKYLINE_MAX_ROWS) * SKYLINE_COLUMNS;
    } else if (kind == PULSE_GRID) {
        // The side q is 10..70, and n is 8 layers of q by q; at density 1, q = 18 gives 2592.
        const int q = truncWithin(rho * 8.0, 60.0) + 10;
        n = 8 * q * q;
    }
    // This clamp applies to every kind, so a reshaped count can still be cut to the limits.
    return std::clamp(n, PARTICLE_MIN_INSTANCES, PARTICLE_MAX_INSTANCES);
}

bool particleLayerDrawn(const Renderer& r, float weight) {
    // While a wipe runs, every layer is drawn whatever its weight, because each scene shows on its
    // own side at full weight.
    return wipeRunning(r) || weight > PARTICLE_MIN_WEIGHT;
}

ParticleUniforms makeParticleUniforms(const Renderer& r, const ParticleLayer& layer,
                                      const Scene& owner, float weight, bool newSide,
                                      const MusicLevels& levels) {
    const Scene& b = r.blended;
    const bool wiping = wipeRunning(r);
    const float paleS = paleFactor(b.pale);
    const float moodDensity = levels[music_slot::MOOD_DENSITY];
    ParticleUniforms u;
    u.viewProj = r.viewProj;
    u.view = r.view;
    u.time = r.particleClock * layer.speed;
    // Pale scenes draw bigger particles; a pale factor of 1 makes them 1.3 times the size.
    u.size = layer.size * (1.0f + 0.3f * paleS);
    // The brightness mood enters as a square root. A density mood above 1 raises brightness
    // instead of count, and one below 1 lowers the density uniform; for example 1.5 gives
    // brightness x1.5 and density 1, while 0.5 gives density 0.5 and brightness unchanged.
    u.bright = layer.brightness * (1.0f + 0.4f * paleS) *
               std::sqrt(std::max(levels[music_slot::MOOD_BRIGHTNESS], 0.0f)) *
               std::max(moodDensity, 1.0f);
    u.density = std::min(moodDensity, 1.0f);
    u.count = static_cast<float>(particleInstanceCount(layer.kind, layer.density));
    u.aspect = static_cast<float>(r.width) / static_cast<float>(r.height);
    // Element 5 of a flat 4x4 matrix is (1,1), the projection's vertical scale, in either storage
    // order.
    u.p11 = r.proj[5];
    // One pixel expressed as a fraction of the clip-space height of 2.
    u.pixel = 2.0f / static_cast<float>(r.height);
    u.intensity = levels[music_slot::ENERGY];
    u.style = layer.kind;
    u.shape = layer.sprite;
    u.p = layer.params;
    u.bass = levels[music_slot::BASS];
    u.mid = levels[music_slot::MID];
    u.high = levels[music_slot::HIGH];
    u.loud = levels[music_slot::LOUD];
    u.beat = levels[music_slot::ACCENT] * b.beatReact;
    // Intensity 0..1 scales the kick by 0.6..1.4.
    u.kick = levels[music_slot::KICK] * (0.6f + 0.8f * levels[music_slot::INTENSITY]);
    u.react = {b.bassReact, b.react2};
    for (int i = 0; i < music_slot::SPECTRUM_BANDS; ++i) {
        u.spec[static_cast<size_t>(i)] = levels[music_slot::SPECTRUM + i];
    }
    // During a wipe a layer keeps its own scene's colours and full weight, and the wipe uniforms
    // pick its side. Otherwise it takes the blended colours and its crossfade weight.
    const Scene& colours = wiping ? owner : b;
    u.colA = colours.colA;
    u.colB = colours.colB;
    u.colC = colours.colC;
    u.weight = wiping ? 1.0f : weight;
    u.side = newSide ? 1.0f : 0.0f;
    u.wipe = {wiping ? 1.0f : 0.0f, r.wipeFront, WIPE_FRONT_WIDTH,
              r.strength * std::sin(PI * r.progress)};
    u.wipeShape = r.wipeShape;
    u.wipeSeed = r.wipeSeed;
    u.pale = paleS;
    // Legibility 0 gives 0.8 and legibility 1 gives 0.97.
    u.boardDim = 0.8f + 0.17f * r.legibility;
    return u;
}

ParticleDrawList particleDraws(const Renderer& r) {
    ParticleDrawList list;
    auto add = [&list](const Scene& scene, float weight, bool newSide) {
        // Clamping layerCount keeps a bad count from indexing past the layers array.
        const int layers = std::clamp(scene.layerCount, 0, static_cast<int>(scene.layers.size()));
        for (int i = 0; i < layers; ++i) {
            list.draws[static_cast<size_t>(list.count++)] = {&scene.layers[static_cast<size_t>(i)],
                                                            &scene, weight, newSide};
        }
    };
    // The two weights sum to 1; once progress reaches 1, only the current scene's layers are
    // listed.
    if (r.progress < 1.0f) add(r.previous, 1.0f - r.mix, false);
    add(r.current, r.mix, true);
    return list;
}

void drawParticleLayer(Renderer& r, const ParticleLayer& layer, const Scene& owner, float weight,
                       bool newSide, const MusicLevels& levels) {
    if (!particleLayerDrawn(r, weight)) return;
    const ParticleUniforms u = makeParticleUniforms(r, layer, owner, weight, newSide, levels);
    const GLuint p = r.particleProgram;
    glUseProgram(p);
    setUniform(p, "uVP", u.viewProj);
    setUniform(p, "uView", u.view);
    setUniform(p, "uTime", u.time);
    setUniform(p, "uSize", u.size);
    setUniform(p, "uBright", u.bright);
    setUniform(p, "uDensity", u.density);
    setUniform(p, "uCount", u.count);
    setUniform(p, "uAspect", u.aspect);
    setUniform(p, "uP11", u.p11);
    setUniform(p, "uPixel", u.pixel);
    setUniform(p, "uIntensity", u.intensity);
    setUniform(p, "uStyle", u.style);
    setUniform(p, "uShape", u.shape);
    setUniform(p, "uP", u.p[0], u.p[1], u.p[2], u.p[3]);
    setUniform(p, "uBass", u.bass);
    setUniform(p, "uMid", u.mid);
    setUniform(p, "uHigh", u.high);
    setUniform(p, "uLoud", u.loud);
    setUniform(p, "uBeat", u.beat);
    setUniform(p, "uKick", u.kick);
    setUniform(p, "uReact", u.react[0], u.react[1]);
    setUniform(p, "uSpec", u.spec.data(), music_slot::SPECTRUM_BANDS);
    setUniform(p, "uColA", u.colA);
    setUniform(p, "uColB", u.colB);
    setUniform(p, "uColC", u.colC);
    setUniform(p, "uWeight", u.weight);
    setUniform(p, "uSide", u.side);
    setUniform(p, "uWipe", u.wipe[0], u.wipe[1], u.wipe[2], u.wipe[3]);
    setUniform(p, "uWipeShape", u.wipeShape);
    setUniform(p, "uWipeSeed", u.wipeSeed);
    setUniform(p, "uPale", u.pale);
    setUniform(p, "uBoardDim", u.boardDim);
    glBindVertexArray(r.particleVao);
    // Each instance is one quad of four strip vertices; the shader places it from the instance
    // index.
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(u.count));
    glBindVertexArray(0);
}

void drawParticleLayers(Renderer& r, const MusicLevels& levels) {
    const ParticleDrawList list = particleDraws(r);
    for (int i = 0; i < list.count; ++i) {
        const ParticleDraw& d = list.draws[static_cast<size_t>(i)];
        drawParticleLayer(r, *d.layer, *d.owner, d.weight, d.newSide, levels);
    }
}
