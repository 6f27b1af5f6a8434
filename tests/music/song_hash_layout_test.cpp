// The song hash's byte layout and the bass and air shares, against values
// worked out here from their written definitions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "music/descriptors.h"

namespace {

// The hash's input as the layout describes it: every value an 8-byte
// little-endian integer, lowest byte first, fed byte by byte to FNV-1a with
// the published 64-bit offset basis and prime.
class LayoutHash {
public:
    void put(int64_t value) {
        const uint64_t bits = static_cast<uint64_t>(value);
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>((bits >> (8 * i)) & 0xff));
    }

    size_t size() const { return bytes_.size(); }

    uint64_t hash() const {
        uint64_t h = 14695981039346656037ull;
        for (uint8_t b : bytes_) h = (h ^ b) * 1099511628211ull;
        return h;
    }

private:
    std::vector<uint8_t> bytes_;
};

// Nearest integer, halves away from zero.
int64_t nearest(double x) {
    return static_cast<int64_t>(x < 0.0 ? std::ceil(x - 0.5) : std::floor(x + 0.5));
}

struct HashFixture {
    const char* what;
    float bpm;
    int key;
    bool minor;
    float duration;
    int frames;
};

} // namespace

TEST(SongHashLayout, TinyAnalysesHashByTheirLayout) {
    const HashFixture fixtures[] = {
        {"100 frames, halves round up", 127.5f, 9, true, 93.5f, 100},
        {"30 frames, samples repeat", 88.4f, 2, false, 12.4f, 30},
        {"49 frames", 140.0f, 11, true, 200.0f, 49},
    };
    for (const HashFixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        SongTraits traits;
        traits.bpm = f.bpm;
        traits.key = f.key;
        traits.minor = f.minor;
        traits.duration = f.duration;
        // Curve and band values with every kind of fraction, some exactly
        // half-way once multiplied (0.5 x 7 and 0.5 x 3).
        std::vector<float> energy(f.frames);
        std::vector<FrameFeatures> frames(f.frames);
        for (int i = 0; i < f.frames; ++i) {
            energy[i] = i % 5 == 0 ? 0.5f : std::fmod(0.137f * i + 0.05f, 1.0f);
            frames[i].high = i % 7 == 0 ? 0.5f : std::fmod(0.071f * i + 0.3f, 1.0f);
            frames[i].bass = std::fmod(0.29f * i + 0.11f, 1.0f);
        }

        LayoutHash expected;
        expected.put(nearest(f.bpm));
        expected.put(f.key * 2 + (f.minor ? 1 : 0));
        expected.put(nearest(f.duration));
        for (int j = 0; j < 48; ++j) {
            const int idx = j * f.frames / 48;
            const float e7 = energy[idx] * 7.0f;  // products in single precision
            const float high3 = frames[idx].high * 3.0f;
            const float bass3 = frames[idx].bass * 3.0f;
            expected.put(nearest(e7));
            expected.put(nearest(high3) + 16 * nearest(bass3));
        }
        ASSERT_EQ(expected.size(), 792u);
        EXPECT_EQ(songHash(traits, energy, frames), expected.hash());
    }
}

// Weighted shares with band power b scaled by 1 / 1.9^b, so that each listed
// band contributes exactly its share of the weighted total; bands 4 and 10
// count for neither side. bass = (log10(low share) + 1.3) / 1.05 and
// air = (log10(high share) + 1.3) / 0.69999993, by hand:
// log10 0.2 = -0.69897 gives 0.572410 and 0.858614, log10 0.1 = -1 gives
// 0.285714 and 0.428571.
TEST(SongHashLayout, BassAndAirBetweenTheirEnds) {
    struct Case {
        std::vector<std::pair<int, double>> shares;  // band, weighted share
        float bass;
        float air;
    };
    const Case cases[] = {
        {{{0, 0.2}, {5, 0.7}, {15, 0.1}}, 0.5724095f, 0.4285714f},
        {{{1, 0.05}, {3, 0.05}, {8, 0.7}, {12, 0.15}, {14, 0.05}}, 0.2857142f, 0.8586143f},
        {{{0, 0.1}, {4, 0.5}, {10, 0.3}, {11, 0.1}}, 0.2857142f, 0.4285714f},
    };
    for (const Case& c : cases) {
        std::array<double, 16> power{};
        for (const auto& [band, share] : c.shares) power[band] = share / std::pow(1.9, band);
        const BassAndAir got = bassAndAir(power);
        EXPECT_NEAR(got.bass, c.bass, 2e-6f) << "first band " << c.shares.front().first;
        EXPECT_NEAR(got.air, c.air, 2e-6f) << "first band " << c.shares.front().first;
    }
}
