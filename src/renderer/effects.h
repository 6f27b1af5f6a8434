// Game-event effects: the records of burst particles, lock-effect sprites and
// glow dots, the caps that bound them, the effect lists' advance, the sprites'
// instances and the bursts pass. The event handler and the burst shapes are
// Renderer methods (effects.cpp); everything here but drawBursts is GL-free.
#pragma once

#include <cstddef>
#include <vector>

#include "game/vec3.h"
#include "renderer/board_instances.h"

struct Renderer;

// A simulated particle of a burst, a spark or a four-row animation.
struct BurstParticle {
    Vec3 pos;
    Vec3 vel;
    Vec3 color;          // linear RGB
    float life = 0.0f;   // seconds left
    float maxLife = 0.0f;
    float size = 0.0f;   // world units
};
static_assert(sizeof(BurstParticle) == 48);

// A lock-effect particle with gravity and drag.
enum EffectSpriteKind : int { SPRITE_DROP = 0, SPRITE_PETAL = 1, SPRITE_CONFETTI = 2 };

struct EffectSprite {
    Vec3 pos;
    Vec3 vel;
    Vec3 color;
    float life = 0.0f;
    float maxLife = 0.0f;
    float size = 0.0f;
    float gravity = 0.0f;  // units/s^2
    float drag = 0.0f;     // 1/s
    float phase = 0.0f;    // radians
    int kind = SPRITE_DROP;
};
static_assert(sizeof(EffectSprite) == 64);

// A glow dot of one frame, drawn by the bursts pass.
struct GlowDot {
    Vec3 pos;
    Vec3 color;
    float size = 0.0f;
    float alpha = 0.0f;
};
static_assert(sizeof(GlowDot) == 32);

// The per-instance data of the bursts program: aPosSize and aColor.
struct BurstInstance {
    float posSize[4] = {};
    float color[4] = {};
};
static_assert(sizeof(BurstInstance) == 32);

constexpr size_t BURST_CAP = 9000;         // ring bursts, sparks and dust stop here
constexpr size_t SPHERE_BURST_CAP = 8000;  // sphere bursts stop earlier
constexpr size_t SPRITE_CAP = 400;

// An empty list that already holds room for capacity records.
template <typename T>
std::vector<T> reservedList(size_t capacity) {
    std::vector<T> list;
    list.reserve(capacity);
    return list;
}

// Runs step on every record of list; a record it returns false for is removed
// by moving the last record into its place, which is stepped next.
template <typename T, typename Step>
void stepAndCull(std::vector<T>& list, Step step) {
    for (size_t i = 0; i < list.size();) {
        if (step(list[i])) {
            ++i;
        } else {
            list[i] = list.back();
            list.pop_back();
        }
    }
}

// Line-clear style of the four-row clear and the style TopOut uses instead of
// the sweeps that make no sense for a whole board.
constexpr int CLEAR_STYLE_RISE = 1;
constexpr int CLEAR_STYLE_SCATTER = 2;
constexpr int CLEAR_STYLE_SWEEP = 4;
constexpr int CLEAR_STYLE_POP = 7;

// The list step of the effect advance (frames that are not frozen): clearing
// cells age by dt, particles and sprites move by effectDt; the finished ones
// are removed by moving the last record into their place.
void advanceEffectLists(Renderer& r, float dt, float effectDt);

// Effect sprites as instances: drops and petals as glow dots, confetti as
// tumbling emissive plates.
void pushSpriteInstances(const std::vector<EffectSprite>& sprites, float pf,
                         std::vector<GlowDot>& glow, std::vector<BlockInstance>& plate);

// The two instance lists of the bursts pass: one per particle, and one per
// visible glow dot (the effect glow, then the animations' glow).
void buildBurstInstances(const Renderer& r, float pf, std::vector<BurstInstance>& particles,
                         std::vector<BurstInstance>& glow);

// The sprite shape of the particle list: the first particle layer's, with the
// ring, rimmed disc and streak (and a scene without layers) drawn as soft dots.
int burstShape(const Renderer& r);

// The bursts pass: both lists as instanced camera-facing squares. Expects the
// frame's scene target, depth test on and premultiplied blending.
void drawBursts(Renderer& r);
