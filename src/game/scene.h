// A scene: the render parameters expanded from a SceneCode (colours, background,
// particle layers, block look, camera, post-processing), the expansion itself,
// the particle-layer builder and the scene description.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/scene_code.h"
#include "game/song_traits.h"
#include "game/vec3.h"

struct ParticleLayer {
    int kind = 0;       // particle style 0..63
    int sprite = 0;     // sprite shape 0..19
    float density = 0.5f;
    float size = 1.0f;
    float speed = 1.0f;
    float brightness = 1.0f;
    std::array<float, 4> params{0.5f, 0.5f, 0.5f, 0.5f};

    bool operator==(const ParticleLayer&) const = default;
};

// Colours are linear RGB; angles in radians except fov (degrees).
struct Scene {
    uint64_t seed = 0;
    float hue = 0.0f;
    int palette = 0;
    float chroma = 0.12f;
    float mood = 0.0f;  // MOOD as a float, rounded where used
    float accentHueOffset = 0.0f;
    float backgroundChroma = 0.04f;
    uint64_t paletteSeed = 0;
    float hueSpread = 0.3f;
    Vec3 top, bottom, glow;
    std::array<Vec3, 7> pieces{};  // piece types I, O, T, S, Z, J, L
    Vec3 accent, text;
    Vec3 colA, colB, colC;
    Vec3 board, shadowTint, highlight;
    float pale = 0.0f;
    int background = 0;
    std::array<float, 4> backgroundParams{0.5f, 0.5f, 0.5f, 0.5f};
    std::array<ParticleLayer, 2> layers{};
    int layerCount = 1;
    int blocks = 0;
    int shape = 0;
    float roundness = 4.0f;
    float shapeExponent = 24.0f;
    float blockSize = 0.9f;
    float blockDepth = 1.0f;
    float edgeWidth = 0.08f;
    float emissive = 1.0f;
    float fill = 0.5f;
    float ghostAlpha = 0.25f;
    std::array<int, 3> clearStyles{0, 1, 4};
    int lockEffect = 0;
    float rays = 0.0f;
    int surface = 0;
    float surfaceStrength = 0.4f;
    float surfaceScale = 1.0f;
    float rayCount = 8.0f;
    int frame = 0;
    float frameBrightness = 0.6f;
    float cameraDistance = 30.0f;
    float fov = 45.0f;
    float swayAmount = 1.0f;
    float swaySpeed = 0.1f;  // cycles per second
    float cameraHeight = 0.0f;
    float bloom = 0.8f;
    float bloomThreshold = 0.8f;
    float vignette = 0.3f;
    float chromatic = 0.001f;
    float grain = 0.02f;
    float exposure = 1.0f;
    float saturation = 1.0f;
    float scanlines = 0.0f;
    float beatReact = 0.5f;
    float bassReact = 0.5f;
    float react2 = 0.5f;
    float levelHueShift = 0.3f;
    float hueShift = 0.0f;
    std::string description;
    std::string code;

    bool operator==(const Scene&) const = default;
};

// The scene's MOOD value: mood rounded (halves away from zero), kept in 0..3.
int sceneMoodIndex(const Scene& scene);

// Every value is drawn from a hash of the code, so one code gives one scene.
// A hand-built code with values outside their fields is expanded as if each
// value were clamped into its field.
Scene expandScene(const SceneCode& code);

// Parses and expands a code text; a bad text gives a fixed fallback scene.
Scene sceneFromCode(const std::string& text, bool* ok);

// Fills one particle layer (index 0 first, 1 second) from the shared state;
// returns the chosen sprite.
int makeParticleLayer(uint64_t& state, const SongTraits& traits, ParticleLayer& out, int style,
                      int index);

// "MOOD / BLOCKS SHAPE / particles [+ surface] / BACKGROUND" from the scene's fields.
std::string sceneDescription(const Scene& scene);
