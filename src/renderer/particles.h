// Particle layers: the instance count of a layer, the particle program's
// uniform values, the list of layer draws of a frame (both scenes' layers
// while a transition runs) and the instanced draw itself. Everything except
// drawParticleLayer and drawParticleLayers is GL-free, for tests and benchmarks.
#pragma once

#include <array>

#include "game/scene.h"
#include "renderer/camera.h"
#include "renderer/music_levels.h"

struct Renderer;

// The styles the renderer's code names (a layer's kind is the PARTICLES
// option minus one); the shader places every style.
namespace particle_kind {
constexpr int GALAXY = 0;
constexpr int TUNNEL = 1;
constexpr int OCEAN = 2;
constexpr int BOKEH = 10;
constexpr int LATTICE = 11;
constexpr int WALL = 25;
constexpr int PLASMA = 32;
constexpr int METEORS = 37;  // also every kind the shader has no branch for
constexpr int SKYLINE = 38;
constexpr int DUNES = 40;
constexpr int SEA = 43;
constexpr int PULSE_GRID = 53;
} // namespace particle_kind

constexpr int PARTICLE_MIN_INSTANCES = 16;
constexpr int PARTICLE_MAX_INSTANCES = 26000;  // the size of the seed buffer
constexpr int PARTICLE_SPRITE_COUNT = 20;
constexpr int PARTICLE_SPRITE_STREAK = 6;
constexpr int SKYLINE_COLUMNS = 64;
// Below this weight a layer is not drawn, unless a wipe decides per particle.
constexpr float PARTICLE_MIN_WEIGHT = 0.003f;

// Share of the full 26,000 instances a kind starts from; 1 for kinds outside 0..63.
float particleCountFactor(int kind);

// Instances of a layer of kind at density: trunc(density x 26000 x factor),
// shaped into complete grids for the grid styles, clamped to 16..26000. A NaN
// or negative density counts as 0.
int particleInstanceCount(int kind, float density);

// Whether drawParticleLayer draws a layer of this weight at all.
bool particleLayerDrawn(const Renderer& r, float weight);

// The particle program's uniform values for one layer.
struct ParticleUniforms {
    Mat4 viewProj{};
    Mat4 view{};
    float time = 0.0f;
    float size = 1.0f;
    float bright = 1.0f;
    float density = 1.0f;
    float count = 0.0f;
    float aspect = 1.0f;
    float p11 = 1.0f;
    float pixel = 1.0f;
    float intensity = 0.0f;
    int style = 0;
    int shape = 0;
    std::array<float, 4> p{};
    float bass = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float loud = 0.0f;
    float beat = 0.0f;
    float kick = 0.0f;
    std::array<float, 2> react{};
    std::array<float, music_slot::SPECTRUM_BANDS> spec{};
    Vec3 colA, colB, colC;
    float weight = 1.0f;
    float side = 1.0f;
    std::array<float, 4> wipe{};
    int wipeShape = 0;
    float wipeSeed = 0.0f;
    float pale = 0.0f;
    float boardDim = 0.8f;
};

// The uniforms of layer (of the scene owner) drawn at weight on the new or
// the old side, from the renderer's state after the frame's camera is placed.
ParticleUniforms makeParticleUniforms(const Renderer& r, const ParticleLayer& layer,
                                      const Scene& owner, float weight, bool newSide,
                                      const MusicLevels& levels);

// One call of drawParticleLayer in step 13 of the frame.
struct ParticleDraw {
    const ParticleLayer* layer = nullptr;
    const Scene* owner = nullptr;
    float weight = 0.0f;
    bool newSide = true;
};

// The draws of a frame in order: while a transition runs the previous scene's
// layers (weight 1 - mix, old side), then always the current scene's (weight
// mix, new side). Layers the weight rule skips are listed too.
struct ParticleDrawList {
    std::array<ParticleDraw, 4> draws{};
    int count = 0;
};

ParticleDrawList particleDraws(const Renderer& r);

// Draws one layer: nothing when its weight is too low outside a wipe, else one
// instanced draw of the unit quad. Expects the frame's GL state (depth test
// on, depth writes off, blending ONE, ONE_MINUS_SRC_ALPHA) and the scene target bound.
void drawParticleLayer(Renderer& r, const ParticleLayer& layer, const Scene& owner, float weight,
                       bool newSide, const MusicLevels& levels);

// Step 13 of the frame: every draw of particleDraws.
void drawParticleLayers(Renderer& r, const MusicLevels& levels);
