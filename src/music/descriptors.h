// The song descriptors handed to the scene generator (brightness, bass, air,
// dynamics, density), the energy curve and the song hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "music/analysis.h"

// 0 for a median spectral centroid of 700 Hz or less, 1 from 3500 Hz on.
float brightness(const std::vector<float>& centroidHz);

struct BassAndAir {
    float bass = 0.5f;  // weighted share of bands 0..3
    float air = 0.5f;   // weighted share of bands 11..15
};

// Both 0.5 when there is no band power at all (silence).
BassAndAir bassAndAir(const std::array<double, 16>& bandPower);

// Spread of the 2-second mean loudness between its 10th and 90th percentiles: 0 up to 3 dB, 1 from 16 dB on.
float dynamics(const std::vector<float>& loudnessDb, double hopSeconds);

// Onset peaks per second: 0 for one or fewer, 1 from six on.
float density(const std::vector<FrameFeatures>& frames, float duration);

// Per frame, the smoothed mix of loudness and onsets scaled to 0..1 between its 5th and 95th percentiles.
std::vector<float> energyCurve(const std::vector<FrameFeatures>& frames, double hopSeconds);

constexpr uint64_t FNV1A_OFFSET_BASIS = 0xcbf29ce484222325ull;
constexpr uint64_t FNV1A_PRIME = 0x100000001b3ull;

// 64-bit FNV-1a over size bytes, continuing from hash.
uint64_t fnv1a64(const void* data, size_t size, uint64_t hash = FNV1A_OFFSET_BASIS);

// The hash of the song's rounded tempo, key, duration and 48 samples of its energy
// curve and band levels: equal songs give equal scenes.
uint64_t songHash(const SongTraits& traits, const std::vector<float>& energy,
                  const std::vector<FrameFeatures>& frames);
