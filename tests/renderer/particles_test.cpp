// Particle layers without GL: instance counts, the frame's list of layer
// draws through a transition, the weight rule and the uniform values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>

#include "game/scene_code.h"
#include "renderer/frame.h"
#include "renderer/particles.h"
#include "renderer/transitions.h"
#include "renderer/renderer.h"

namespace {

// The count factors by style name, as the layer styles are documented.
const std::map<std::string, double>& documentedFactors() {
    // Built once by an immediately invoked lambda; out[name] overwrites, so a name listed twice
    // keeps its later factor and leaves the map smaller than PARTICLE_STYLE_COUNT, which the size
    // check in the first count test then fails.
    static const std::map<std::string, double> factors = [] {
        const std::pair<double, std::vector<const char*>> groups[] = {
            {1.0, {"GALAXY", "OCEAN", "CURTAINS", "LATTICE", "PULSE GRID"}},
            {0.5, {"TUNNEL", "SPHERE", "VORTEX", "TORUS", "WALL"}},
            {0.45, {"HALOS"}},
            {0.4, {"ORBITS", "INFINITY", "MOIRE", "SKYLINE", "DUNES", "SEA"}},
            {0.35, {"DRIFT", "HELIX", "STARBURST", "LADDER", "SWARM", "SPIRALS"}},
            {0.3, {"STREAMS", "SNOWGLOBE", "CUBE", "BEAT RINGS", "RIBBON", "CORONA", "FIRE", "GEARS"}},
            {0.25, {"WARP", "WAVEFORM", "FOUNTAIN", "PLASMA"}},
            {0.22, {"TENTACLES"}},
            {0.2, {"RAIN", "LANTERNS", "BUTTERFLIES"}},
            {0.16, {"SPIROGRAPH", "RAINDROPS", "NOTES"}},
            {0.15, {"CONSTELLATION", "SPARKLERS"}},
            {0.14, {"JELLYFISH", "DANDELION"}},
            {0.12, {"WIND", "FIREWORKS"}},
            {0.1, {"PENDULUMS", "ATOMS"}},
            {0.08, {"CONFETTI", "KOI", "BIRDS", "MANDALA"}},
            {0.06, {"PETALS"}},
            {0.055, {"SATELLITES"}},
            {0.05, {"FIREFLIES", "SNOWFALL", "SUNFLOWER"}},
            {0.045, {"EMBERS"}},
            {0.04, {"BUBBLES"}},
            {0.03, {"COMETS"}},
            {0.02, {"METEORS"}},
            {0.009, {"BOKEH"}},
        };
        std::map<std::string, double> out;
        for (const auto& [factor, names] : groups) {
            for (const char* name : names) out[name] = factor;
        }
        return out;
    }();
    return factors;
}

// The styles whose counts are shaped into complete grids rather than following the factor
// directly, so the factor test skips their counts and the grid cases check them instead.
bool isGridStyle(int kind) {
    using namespace particle_kind;
    return kind == OCEAN || kind == WALL || kind == PLASMA || kind == DUNES || kind == SEA ||
           kind == LATTICE || kind == SKYLINE || kind == PULSE_GRID;
}

// Only the first two layers get a kind; layerCount alone decides how many of them particleDraws
// lists, and pale is passed through to the uniforms' pale value.
Scene sceneWithLayers(int layers, float pale = 0.0f) {
    Scene s;
    s.layerCount = layers;
    s.layers[0].kind = particle_kind::GALAXY;
    s.layers[1].kind = particle_kind::BOKEH;
    s.pale = pale;
    return s;
}

} // namespace

// Size equality plus a successful lookup for every kind means each style name appears exactly once
// in the documented groups.
TEST(ParticleCount, EveryStyleAtDensityOneFollowsItsFactor) {
    ASSERT_EQ(documentedFactors().size(), static_cast<size_t>(PARTICLE_STYLE_COUNT));
    for (int kind = 0; kind < PARTICLE_STYLE_COUNT; ++kind) {
        const auto found = documentedFactors().find(particleStyleName(kind));
        ASSERT_NE(found, documentedFactors().end()) << kind;
        EXPECT_FLOAT_EQ(particleCountFactor(kind), static_cast<float>(found->second)) << kind;
        if (isGridStyle(kind)) continue;
        // Non-grid styles expect round(26000 x factor) with a floor of 16: BOKEH gives 26000 x
        // 0.009 = 234, METEORS 26000 x 0.02 = 520.
        const int expected = std::max(static_cast<int>(std::lround(26000.0 * found->second)), 16);
        EXPECT_EQ(particleInstanceCount(kind, 1.0f), expected) << particleStyleName(kind);
    }
}

// The expected counts cap at 26000, so density 1.2 or a huge density gives the full count; NaN or
// a negative density falls to the floor, 16 for free styles and the smallest complete grid for
// grid styles, and a kind outside the styles is counted with factor 1.
TEST(ParticleCount, GridShapingClampsAndFailures) {
    using namespace particle_kind;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int kind;
        float density;
        int count;
    };
    const Case cases[] = {
        {OCEAN, 1.0f, 22500},     // 26,000 -> side 161 -> 150
        {OCEAN, 0.01f, 3600},     // 260 -> side 16 -> 60
        {WALL, 0.5f, 6400},       // 6,500 -> side 80
        {PLASMA, 0.3f, 3600},     // 1,950 -> side 44 -> 60
        {LATTICE, 0.5f, 1331},    // (3 + 8)^3
        {LATTICE, 1.0f, 2744},    // 14^3
        {SKYLINE, 0.1f, 3840},    // 1,040 -> 60 rows of 64
        {SKYLINE, 1.0f, 10240},   // 10,400 -> 162 rows -> 160
        {SKYLINE, 0.5f, 5184},    // 5,200 -> 81 rows
        {BOKEH, 0.05f, 16},       // 11
        {PULSE_GRID, 1.0f, 2592}, // 8 x 18^2
        {GALAXY, 1.2f, 26000},    // 31,200
        {64, 0.5f, 13000},        // outside the styles: factor 1
        {-1, 0.5f, 13000},
        {GALAXY, nan, 16},
        {GALAXY, -0.5f, 16},
        {GALAXY, inf, 26000},
        {OCEAN, nan, 3600},       // the smallest complete grid
        {LATTICE, -1.0f, 512},
        {OCEAN, inf, 22500},
        {PULSE_GRID, 1e9f, 26000},
        {LATTICE, 1e9f, 26000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(particleInstanceCount(c.kind, c.density), c.count)
            << "kind " << c.kind << " at density " << c.density;
    }
}

TEST(ParticleDraws, OldLayersOnlyWhileATransitionRuns) {
    Renderer r;
    // A fourth argument of 0 switches with no transition running, so the first list has only the
    // new side.
    r.setScene(sceneWithLayers(2), false, 0, 0.0f, 0.0f);
    advanceFrame(r, Game{}, MusicLevels{}, false, 0.0, 0.0f);
    ParticleDrawList list = particleDraws(r);
    ASSERT_EQ(list.count, 2);
    for (int i = 0; i < 2; ++i) {
        // The draws point into the renderer's own layer arrays, so identity is compared, not
        // values.
        EXPECT_EQ(list.draws[i].layer, &r.current.layers[static_cast<size_t>(i)]);
        EXPECT_EQ(list.draws[i].owner, &r.current);
        EXPECT_EQ(list.draws[i].weight, 1.0f);
        EXPECT_TRUE(list.draws[i].newSide);
    }

    // Two layers handing over to one: the old ones first, weighted by 1 - mix.
    r.setScene(sceneWithLayers(1), false, 0, 2.0f, 0.0f);
    advanceFrame(r, Game{}, MusicLevels{}, false, 0.0, 0.6f);
    // Guards the three-draw expectation: with the transition finished only the single new layer
    // would be listed.
    ASSERT_LT(r.progress, 1.0f);
    list = particleDraws(r);
    ASSERT_EQ(list.count, 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.draws[i].owner, &r.previous);
        EXPECT_EQ(list.draws[i].layer, &r.previous.layers[static_cast<size_t>(i)]);
        // Old and new weights sum to 1 at every mix.
        EXPECT_FLOAT_EQ(list.draws[i].weight, 1.0f - r.mix);
        EXPECT_FALSE(list.draws[i].newSide);
    }
    EXPECT_EQ(list.draws[2].owner, &r.current);
    EXPECT_FLOAT_EQ(list.draws[2].weight, r.mix);
    EXPECT_TRUE(list.draws[2].newSide);

    // Once it has ended the old layers are not listed at all.
    advanceFrame(r, Game{}, MusicLevels{}, false, 0.0, 2.0f);
    // 0.6 + 2.0 passes the 2.0 length, so progress stops at exactly 1 and the previous scene drops
    // out of the list.
    ASSERT_EQ(r.progress, 1.0f);
    list = particleDraws(r);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.draws[0].owner, &r.current);

    // A scene without particles lists nothing.
    r.setScene(sceneWithLayers(0), false, 0, 0.0f, 0.0f);
    advanceFrame(r, Game{}, MusicLevels{}, false, 0.0, 1.0f);
    EXPECT_EQ(particleDraws(r).count, 0);
}

TEST(ParticleDraws, WeightRuleAndTheWipeAtFullWeight) {
    Renderer r;
    r.setScene(sceneWithLayers(1), false, 0, 0.0f, 0.0f);
    // The rule is strict: a weight equal to PARTICLE_MIN_WEIGHT is skipped, and the minimum lies
    // between 0.002 and 0.004.
    EXPECT_FALSE(particleLayerDrawn(r, 0.002f));
    EXPECT_FALSE(particleLayerDrawn(r, PARTICLE_MIN_WEIGHT));
    EXPECT_TRUE(particleLayerDrawn(r, 0.004f));

    // A plain cross-fade keeps the rule; a wipe draws every layer of both scenes.
    r.setScene(sceneWithLayers(2), false, 0, 2.0f, 0.0f);
    // A running cross-fade (second argument false) leaves the rule unchanged.
    advanceFrame(r, Game{}, MusicLevels{}, false, 0.0, 0.0f);
    EXPECT_FALSE(particleLayerDrawn(r, 0.002f));
    Renderer w;
    Scene a = sceneWithLayers(1);
    Scene b = sceneWithLayers(2);
    a.colA = {1.0f, 0.0f, 0.0f};
    b.colA = {0.0f, 0.0f, 1.0f};
    w.setScene(a, false, 0, 0.0f, 0.0f);
    // Second argument true with shape 3 starts a wipe; 0.8 is its fifth argument.
    w.setScene(b, true, 3, 2.0f, 0.8f);
    advanceFrame(w, Game{}, MusicLevels{}, false, 0.0, 0.02f);  // mix about 0.0003
    ASSERT_TRUE(wipeRunning(w));
    const ParticleDrawList list = particleDraws(w);
    ASSERT_EQ(list.count, 3);
    for (int i = 0; i < list.count; ++i) {
        const ParticleDraw& d = list.draws[i];
        EXPECT_TRUE(particleLayerDrawn(w, d.weight)) << i;
        // Under a wipe the uniforms carry full weight and leave the front's side value to decide
        // which scene shows at each pixel.
        const ParticleUniforms u = makeParticleUniforms(w, *d.layer, *d.owner, d.weight, d.newSide,
                                                        MusicLevels{});
        EXPECT_EQ(u.weight, 1.0f) << i;
        EXPECT_EQ(u.side, d.newSide ? 1.0f : 0.0f) << i;
        EXPECT_EQ(u.wipe[0], 1.0f);
        EXPECT_EQ(u.wipeShape, 3);
        // Each side keeps its own scene's colours while the front passes.
        EXPECT_EQ(u.colA.x, d.newSide ? 0.0f : 1.0f) << i;
    }
    // The new layer's weight equals mix, far below the minimum this early, so the wipe is the only
    // reason it is listed as drawn.
    EXPECT_LT(list.draws[2].weight, PARTICLE_MIN_WEIGHT);  // drawn only because of the wipe
}

// The clock scales by layer speed: particleClock 2 x speed 1.5 gives time 3; pixel is 2 / height
// and aspect width / height.
TEST(ParticleUniforms, ValuesFromLayerSceneAndMusic) {
    Renderer r;
    r.width = 1600;
    r.height = 900;
    Scene scene = sceneWithLayers(1, 1.0f);  // fully pale
    scene.bassReact = 0.7f;
    scene.react2 = 0.4f;
    scene.beatReact = 0.5f;
    ParticleLayer& layer = scene.layers[0];
    layer.kind = particle_kind::OCEAN;
    layer.sprite = 9;
    layer.size = 1.2f;
    layer.brightness = 0.8f;
    layer.speed = 1.5f;
    layer.density = 0.01f;
    layer.params = {0.1f, 0.2f, 0.3f, 0.4f};
    r.setScene(scene, false, 0, 0.0f, 0.0f);
    r.legibility = 0.5f;

    MusicLevels m;
    m[music_slot::MOOD_BRIGHTNESS] = 2.25f;
    m[music_slot::MOOD_DENSITY] = 1.5f;
    m[music_slot::KICK] = 0.5f;
    m[music_slot::INTENSITY] = 0.25f;
    m[music_slot::ENERGY] = 0.6f;
    m[music_slot::ACCENT] = 0.8f;
    m[music_slot::BASS] = 0.9f;
    m[music_slot::SPECTRUM + 15] = 0.33f;
    advanceFrame(r, Game{}, m, false, 0.0, 0.0f);
    // Set after advanceFrame so the frame step cannot overwrite the value the time check relies
    // on.
    r.particleClock = 2.0f;

    ParticleUniforms u = makeParticleUniforms(r, r.current.layers[0], r.current, 1.0f, true, m);
    EXPECT_FLOAT_EQ(u.time, 3.0f);
    EXPECT_FLOAT_EQ(u.size, 1.2f * 1.3f);
    EXPECT_FLOAT_EQ(u.bright, 0.8f * 1.4f * 1.5f * 1.5f);
    // MOOD_DENSITY 1.5 is capped at 1 in the uniform; the factor it would add reappears as one
    // extra 1.5 in bright.
    EXPECT_FLOAT_EQ(u.density, 1.0f);
    // OCEAN at 0.01 density keeps the smallest complete grid, 60 x 60.
    EXPECT_EQ(u.count, 3600.0f);
    EXPECT_FLOAT_EQ(u.aspect, 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(u.p11, r.proj[5]);
    EXPECT_FLOAT_EQ(u.pixel, 2.0f / 900.0f);
    EXPECT_FLOAT_EQ(u.intensity, 0.6f);  // the energy slot
    EXPECT_EQ(u.style, particle_kind::OCEAN);
    EXPECT_EQ(u.shape, 9);
    EXPECT_EQ(u.p, layer.params);
    EXPECT_FLOAT_EQ(u.beat, 0.4f);
    // Kick scales by energy plus accent times intensity: 0.5 x (0.6 + 0.8 x 0.25) = 0.4.
    EXPECT_FLOAT_EQ(u.kick, 0.5f * (0.6f + 0.8f * 0.25f));
    EXPECT_EQ(u.react[0], 0.7f);
    EXPECT_EQ(u.react[1], 0.4f);
    EXPECT_EQ(u.bass, 0.9f);
    EXPECT_EQ(u.spec[15], 0.33f);
    EXPECT_EQ(u.pale, 1.0f);
    // The board dim rises with legibility: 0.8 + 0.17 x 0.5.
    EXPECT_FLOAT_EQ(u.boardDim, 0.8f + 0.17f * 0.5f);
    EXPECT_EQ(u.wipe[0], 0.0f);
    EXPECT_EQ(u.weight, 1.0f);

    // A thinner moment: density below 1, brightness no longer raised by it.
    m[music_slot::MOOD_DENSITY] = 0.6f;
    u = makeParticleUniforms(r, r.current.layers[0], r.current, 0.4f, false, m);
    EXPECT_FLOAT_EQ(u.density, 0.6f);
    // With MOOD_DENSITY 0.6 the density passes through unchanged and bright loses the 1.5 factor
    // it had above 1.
    EXPECT_FLOAT_EQ(u.bright, 0.8f * 1.4f * 1.5f);
    EXPECT_EQ(u.weight, 0.4f);
    EXPECT_EQ(u.side, 0.0f);
}

// Ring radius is 1.35 x mix, width 0.35 and strength the fifth setScene argument 0.6 scaled by
// sin(pi x progress), peaking mid-wipe.
TEST(ParticleUniforms, WipeRingFollowsTheTransition) {
    Renderer r;
    r.width = 1280;
    r.height = 720;
    r.setScene(sceneWithLayers(1), false, 0, 0.0f, 0.0f);
    r.setScene(sceneWithLayers(1), true, 7, 2.0f, 0.6f);
    const MusicLevels m;
    for (float dt : {0.5f, 0.5f, 0.5f}) {
        // Each 0.5 step of a 2.0 transition adds 0.25 to progress, giving 0.25, 0.5 and 0.75.
        advanceFrame(r, Game{}, m, false, 0.0, dt);
        const ParticleUniforms u = makeParticleUniforms(r, r.current.layers[0], r.current, r.mix, true, m);
        EXPECT_EQ(u.wipe[0], 1.0f);
        EXPECT_FLOAT_EQ(u.wipe[1], 1.35f * r.mix);
        EXPECT_FLOAT_EQ(u.wipe[2], 0.35f);
        EXPECT_NEAR(u.wipe[3], 0.6f * std::sin(std::numbers::pi_v<float> * r.progress), 1e-6f);
        EXPECT_EQ(u.wipeSeed, r.wipeSeed);
    }
    EXPECT_NEAR(r.progress, 0.75f, 1e-6f);
    // At its end the wipe is over: back to weights.
    advanceFrame(r, Game{}, m, false, 0.0, 1.0f);
    // Once progress reaches 1 the wipe flag clears and the passed weight is used as given.
    const ParticleUniforms u = makeParticleUniforms(r, r.current.layers[0], r.current, 0.5f, true, m);
    EXPECT_EQ(u.wipe[0], 0.0f);
    EXPECT_EQ(u.weight, 0.5f);
}
