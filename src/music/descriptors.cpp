/*
 * Maps a song's frame features and spectra to 0..1 descriptors through quantiles, log scales and
 * clamps, builds its smoothed energy curve, and folds rounded traits and sampled curve values into
 * a 64-bit FNV-1a hash; rounding before hashing lets near-equal analyses give the same hash.
 */
#include "music/descriptors.h"

#include <algorithm>
#include <cmath>

#include "music/series.h"

namespace {

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// Nearest integer, halves away from zero; a value that is not finite counts as 0.
int64_t roundToInt(float v) { return std::isfinite(v) ? std::llround(v) : 0; }

// Bytes go in least significant first, so the hash does not depend on the host's byte order.
uint64_t addValue(uint64_t hash, int64_t value) {
    unsigned char bytes[8];
    const uint64_t bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    return fnv1a64(bytes, sizeof bytes, hash);
}

} // namespace

float brightness(const std::vector<float>& centroidHz) {
    const float median = quantile(centroidHz, 0.5f);
    // The max keeps log2 defined for a zero median; 1400 Hz gives (10.45 - 9.45) / 2.32, about
    // 0.43.
    return clamp01((std::log2(std::max(median, 1.0f)) - 9.451211f) / 2.321928f);
}

BassAndAir bassAndAir(const std::array<double, 16>& bandPower) {
    double weights[16];
    double w = 1.0;
    // Each band weighs 1.9 times the one below, so band 15 counts about 15000 times band 0.
    for (int b = 0; b < 16; ++b) {
        weights[b] = w;
        w *= 1.9;
    }
    double total = 0.0, low = 0.0, high = 0.0;
    for (int b = 0; b < 16; ++b) total += weights[b] * bandPower[b];
    BassAndAir out;
    // The negated test also catches a NaN total.
    if (!(total > 0.0)) return out;
    for (int b = 0; b <= 3; ++b) low += weights[b] * bandPower[b] / total;
    for (int b = 11; b <= 15; ++b) high += weights[b] * bandPower[b] / total;
    // The 1e-9 keeps the log finite for a zero share; bass reaches 0 at a share near 5% and 1 near
    // 56%, air 1 already near 25%.
    out.bass = clamp01((static_cast<float>(std::log10(low + 1e-9)) + 1.3f) / 1.05f);
    out.air = clamp01((static_cast<float>(std::log10(high + 1e-9)) + 1.3f) / (1.3f - 0.6f));
    return out;
}

float dynamics(const std::vector<float>& loudnessDb, double hopSeconds) {
    const std::vector<float> smooth = movingAverage(loudnessDb, static_cast<int>(std::floor(1.0 / hopSeconds)));
    // A 9.5 dB spread gives (9.5 - 3) / 13 = 0.5.
    return clamp01((quantile(smooth, 0.9f) - quantile(smooth, 0.1f) - 3.0f) / 13.0f);
}

float density(const std::vector<FrameFeatures>& frames, float duration) {
    if (frames.size() < 3 || !(duration > 0.0f)) return 0.0f;
    int peaks = 0;
    for (size_t i = 1; i + 1 < frames.size(); ++i) {
        const float o = frames[i].onset;
        // Of a run of equal values only its last frame counts, as it alone is strictly above the
        // next.
        if (o > 0.3f && o >= frames[i - 1].onset && o > frames[i + 1].onset) ++peaks;
    }
    return clamp01((static_cast<float>(peaks) / duration - 1.0f) / 5.0f);
}

std::vector<float> energyCurve(const std::vector<FrameFeatures>& frames, double hopSeconds) {
    std::vector<float> raw(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) raw[i] = 0.7f * frames[i].loud + 0.3f * frames[i].onset;
    const std::vector<float> s1 = movingAverage(raw, static_cast<int>(std::floor(2.5 / hopSeconds)));
    std::vector<float> curve = movingAverage(s1, static_cast<int>(std::floor(1.5 / hopSeconds)));
    const float lo = quantile(curve, 0.05f);
    float hi = quantile(curve, 0.95f);
    // A flat curve would divide by zero; with the floor every frame maps to 0.
    if (hi - lo < 0.001f) hi = lo + 0.001f;
    for (float& v : curve) v = clamp01((v - lo) / (hi - lo));
    return curve;
}

uint64_t fnv1a64(const void* data, size_t size, uint64_t hash) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= FNV1A_PRIME;
    }
    return hash;
}

uint64_t songHash(const SongTraits& traits, const std::vector<float>& energy,
                  const std::vector<FrameFeatures>& frames) {
    uint64_t hash = FNV1A_OFFSET_BASIS;
    hash = addValue(hash, roundToInt(traits.bpm));
    hash = addValue(hash, traits.key * 2 + (traits.minor ? 1 : 0));
    hash = addValue(hash, roundToInt(traits.duration));
    const size_t count = std::min(energy.size(), frames.size());
    if (count == 0) return hash;
    for (size_t j = 0; j < 48; ++j) {
        // The 48 indices spread evenly and stay below count; songs with fewer frames repeat
        // indices.
        const size_t idx = j * count / 48;
        hash = addValue(hash, roundToInt(energy[idx] * 7.0f));
        hash = addValue(hash, roundToInt(frames[idx].high * 3.0f) + 16 * roundToInt(frames[idx].bass * 3.0f));
    }
    return hash;
}
