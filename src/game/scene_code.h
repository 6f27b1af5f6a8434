// The eleven scene options: their fields, value counts and display names, the
// 22-character scene code, and the block-shape exponent of each SHAPE value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Field indices of a SceneCode, in code order.
enum SceneField : int {
    FIELD_MOOD = 0,
    FIELD_PALETTE,
    FIELD_HUE,
    FIELD_BACKGROUND,
    FIELD_PARTICLES,
    FIELD_PARTICLES_2,
    FIELD_SURFACE,
    FIELD_BLOCKS,
    FIELD_SHAPE,
    FIELD_FRAME,
    FIELD_LOCK_EFFECT,
};
constexpr int SCENE_FIELD_COUNT = 11;
constexpr int PARTICLE_STYLE_COUNT = 64;

enum SceneMood : int { MOOD_NIGHT = 0, MOOD_DUSK = 1, MOOD_PALE = 2, MOOD_COLORFUL = 3 };

// One value per scene option, in SceneField order. PARTICLES and PARTICLES 2
// hold style + 1 (0: no layer); SURFACE 0 means no surface.
struct SceneCode {
    std::array<int32_t, SCENE_FIELD_COUNT> values{};

    int32_t& operator[](int field) { return values[field]; }
    int32_t operator[](int field) const { return values[field]; }
    bool operator==(const SceneCode&) const = default;
};

// Number of values of a field; 0 for a field outside 0..10.
int sceneFieldCount(int field);
// Display name of a field; "?" for a field outside 0..10.
const char* sceneFieldName(int field);
// Display name of a value: HUE as degrees, "NONE" for the empty particle and
// surface values, "?" for anything out of range.
std::string sceneValueName(int field, int value);
// Particle style name (0..63); "?" outside.
const char* particleStyleName(int style);
// LOCK EFFECT name (0..30); "?" outside.
const char* lockEffectName(int value);

// Lower-case "%02x" per field: 22 characters for in-range values.
std::string sceneCodeString(const SceneCode& code);
// Reads 22 hexadecimal characters of either case; false when the length, a
// digit or a value is wrong (out may then be partly written). PARTICLES 2 is
// cleared when PARTICLES is 0.
bool parseSceneCode(std::string_view text, SceneCode& out);

// Superellipsoid exponent of a SHAPE value; ROUNDED uses the given roundness.
float shapeExponent(int shape, float roundness);
