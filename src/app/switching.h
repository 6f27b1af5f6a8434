// The wipe shapes the game picks for its scene transitions: one weight table
// per kind of change, and the weighted pick.
#pragma once

#include <array>
#include <cstdint>

#include "renderer/transitions.h"

using TransitionWeights = std::array<float, WIPE_SHAPE_COUNT>;

enum class TransitionKind {
    Rising,    // a scene level up
    Falling,   // a scene level down or equal
    Refresh,   // section refreshes and level-ups
    NewScene,  // every song after the first, and the NewScene key
};

const TransitionWeights& transitionWeights(TransitionKind kind);

// The shape whose weight range holds u (0..1) times the total of the weights
// (negative weights count as 0); the last shape when rounding runs past the end,
// 0 when every weight is 0.
int weightedShapeAt(float u, const TransitionWeights& weights);

// One draw of the chained generator, then weightedShapeAt.
int pickWeighted(uint64_t& state, const TransitionWeights& weights);

// A scene-level switch starts `lead` seconds before its phase and its
// transition lasts `seconds`: a rise lands late and quickly, a fall early and slowly.
struct LevelSwitch {
    double lead;
    float seconds;
};
inline constexpr LevelSwitch RISING_SWITCH{0.45, 1.8f};
inline constexpr LevelSwitch FALLING_SWITCH{1.2, 4.5f};

inline const LevelSwitch& levelSwitch(bool rising) {
    return rising ? RISING_SWITCH : FALLING_SWITCH;
}
