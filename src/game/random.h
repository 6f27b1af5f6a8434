// The seeded generator behind every reproducible choice of the game, the scene
// model, the song library and the renderer: the SplitMix64 finalizer, chained so
// that the state after a draw equals the value drawn.
#pragma once

#include <cstdint>

namespace rng {

constexpr uint64_t GOLDEN_GAMMA = 0x9e3779b97f4a7c15ull;

constexpr uint64_t finalize(uint64_t z) {
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ull;
    z ^= z >> 27;
    z *= 0x94d049bb133111ebull;
    z ^= z >> 31;
    return z;
}

// One draw: the state becomes the value drawn.
constexpr uint64_t next(uint64_t& state) {
    state = finalize(state + GOLDEN_GAMMA);
    return state;
}

// A uniform float in [0, 1) from the top 24 bits of one draw.
inline float uniform(uint64_t& state) {
    return static_cast<float>(next(state) >> 40) * (1.0f / 16777216.0f);
}

} // namespace rng

// A 64-bit hash of v: the value of one draw from state v.
constexpr uint64_t splitmix64(uint64_t v) { return rng::finalize(v + rng::GOLDEN_GAMMA); }
