/*
 * Checks the song analysis against synthetic signals with known answers: spectral descriptors,
 * dynamics, density, silence defaults, band shares, the FNV-1a hash and the energy curve. Each
 * case builds a signal, runs analyzeSong on it and reads one SongTraits member. The structured
 * song and its analysis are built once, in function-local statics. The energy tests then average
 * the curve section by section.
 */
#include "music/descriptors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "demo/song_synth.h"
#include "music/analysis.h"
#include "music/sections.h"

namespace {

// Sample rate for every synthetic signal except the structured song.
constexpr unsigned int RATE = 48000;

// Alternating loud and -30 dB noise, each segment of the given length.
std::vector<float> loudAndQuiet(double segmentSeconds, int segments) {
    std::vector<float> out;
    for (int s = 0; s < segments; ++s)
        synth::append(out, synth::whiteNoise(segmentSeconds, RATE, 0.5f, s + 1), s % 2 ? std::pow(10.0f, -1.5f) : 1.0f);
    return out;
}

struct DescriptorCase {
    std::string name;
    std::function<std::vector<float>()> signal;
    float SongTraits::*descriptor;
    float expected;
    float tolerance;
};

TEST(Descriptors, TestSignals) {
    const DescriptorCase cases[] = {
        {"white noise is bright", [] { return synth::whiteNoise(4.0, RATE); }, &SongTraits::bright, 1.0f, 0.0f},
        {"60 Hz is all bass", [] { return synth::sine(60.0, 4.0, RATE); }, &SongTraits::bass, 1.0f, 0.0f},
        // log2(1400 / 700) / log2(5)
        {"1400 Hz brightness", [] { return synth::sine(1400.0, 4.0, RATE); }, &SongTraits::bright, 0.4307f, 0.01f},
        {"steady noise has no dynamics", [] { return synth::whiteNoise(8.0, RATE); }, &SongTraits::dyn, 0.0f, 0.0f},
        {"loud and -30 dB stretches of 2 s", [] { return loudAndQuiet(2.0, 6); }, &SongTraits::dyn, 1.0f, 0.0f},
        {"loud and -30 dB stretches of 3 s", [] { return loudAndQuiet(3.0, 4); }, &SongTraits::dyn, 1.0f, 0.0f},
        {"7 ticks a second are dense",
         [] { return synth::clickTrack(7 * 60.0, 6.0, RATE, synth::Click::Tick); }, &SongTraits::dens, 1.0f, 0.0f},
        {"1 tick a second is sparse",
         [] { return synth::clickTrack(60.0, 6.0, RATE, synth::Click::Tick); }, &SongTraits::dens, 0.0f, 0.0f},
    };
    for (const DescriptorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SongAnalysis a = analyzeSong(c.signal(), RATE);
        // A tolerance of 0 makes EXPECT_NEAR demand the exact value.
        EXPECT_NEAR(a.traits.*c.descriptor, c.expected, c.tolerance);
    }
}

TEST(Descriptors, Silence) {
    const SongAnalysis a = analyzeSong(std::vector<float>(RATE * 2, 0.0f), RATE);
    EXPECT_EQ(a.traits.bass, 0.5f);
    EXPECT_EQ(a.traits.air, 0.5f);
    EXPECT_EQ(a.traits.bright, 0.0f);  // a centroid of 0 Hz is taken as 1 Hz
    EXPECT_EQ(a.traits.dyn, 0.0f);
    EXPECT_EQ(a.traits.dens, 0.0f);
    for (float e : a.energy) EXPECT_EQ(e, 0.0f);
    EXPECT_EQ(a.traits.key, 0);
    EXPECT_FALSE(a.traits.minor);
}

TEST(Descriptors, BassAndAirShares) {
    // The band array has 16 entries. Putting all power in band 0 should give bass 1 and air 0, and
    // putting it all in band 15 should give the reverse.
    std::array<double, 16> power{};
    power[0] = 1.0;
    const BassAndAir low = bassAndAir(power);
    EXPECT_EQ(low.bass, 1.0f);
    EXPECT_EQ(low.air, 0.0f);
    power = {};
    power[15] = 1.0;
    const BassAndAir high = bassAndAir(power);
    EXPECT_EQ(high.bass, 0.0f);
    EXPECT_EQ(high.air, 1.0f);
}

TEST(SongHash, FnvOneATestVectors) {
    EXPECT_EQ(fnv1a64("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64("foobar", 6), 0x85944171f73967e8ull);
    // Continuing a hash equals hashing the joined bytes.
    EXPECT_EQ(fnv1a64("bar", 3, fnv1a64("foo", 3)), 0x85944171f73967e8ull);
}

TEST(SongHash, SameSongSameHash) {
    const std::vector<float> song = synth::clickTrack(100, 8.0, RATE, synth::Click::KickAndTick);
    const uint64_t first = analyzeSong(song, RATE).traits.hash;
    // A real song must not hash to 0, so a hash of 0 can be told apart from an analysed song.
    EXPECT_NE(first, 0u);
    EXPECT_EQ(analyzeSong(song, RATE).traits.hash, first);
    // The same click pattern at 130 instead of 100 BPM must change the hash.
    EXPECT_NE(analyzeSong(synth::clickTrack(130, 8.0, RATE, synth::Click::KickAndTick), RATE).traits.hash, first);
}

TEST(SongHash, NonFiniteValuesHashAsZero) {
    SongTraits traits;
    std::vector<FrameFeatures> frames(48);
    std::vector<float> energy(48, 0.0f);
    // This baseline uses only finite values. Putting NaN or infinity into it must leave the hash
    // unchanged, because such values hash as 0.
    const uint64_t clean = songHash(traits, energy, frames);
    energy[0] = std::nanf("");
    frames[1].high = INFINITY;
    EXPECT_EQ(songHash(traits, energy, frames), clean);
}

// The structured song, analysed once for every test of this program; at a low rate,
// which halves the frames to analyse and changes nothing the tests look at.
constexpr unsigned int SONG_RATE = 22050;

const synth::StructuredSong& structuredSong() {
    // Built on first use and kept for the whole test program, so the expensive synthesis and
    // analysis run once.
    static const synth::StructuredSong song = synth::structuredSong(SONG_RATE);
    return song;
}

const SongAnalysis& structuredAnalysis() {
    static const SongAnalysis analysis = analyzeSong(structuredSong().samples, SONG_RATE);
    return analysis;
}

// Mean energy over a section, leaving out its first and last 5 s (the curve's smoothing).
float sectionEnergy(size_t section) {
    const synth::StructuredSong& song = structuredSong();
    const SongAnalysis& a = structuredAnalysis();
    // Both ends are trimmed by 5 s. With sections starting at 20 s and 40 s, frames from 25/hop up
    // to 35/hop (exclusive) are averaged.
    const double start = song.sectionStarts[section] + 5.0;
    const double end = (section + 1 < song.sectionStarts.size() ? song.sectionStarts[section + 1]
                                                                  : a.traits.duration) - 5.0;
    double sum = 0.0;
    int count = 0;
    for (size_t i = static_cast<size_t>(start / a.hopSeconds); i < static_cast<size_t>(end / a.hopSeconds); ++i) {
        sum += a.energy[i];
        ++count;
    }
    return static_cast<float>(sum / count);
}

TEST(EnergyCurve, StructuredSongRisesAtTheDrops) {
    const synth::StructuredSong& song = structuredSong();
    const SongAnalysis& a = structuredAnalysis();
    // The energy curve holds one value per analysis frame, so hop indices into it match frame
    // indices.
    ASSERT_EQ(a.energy.size(), a.frames.size());
    ASSERT_EQ(song.sectionTypes.size(), 7u);
    for (float e : a.energy) {
        EXPECT_GE(e, 0.0f);
        EXPECT_LE(e, 1.0f);
    }
    for (size_t s = 1; s < song.sectionTypes.size(); ++s) {
        // Only drop sections are checked, each against the section just before it. Starting s at 1
        // keeps s - 1 valid.
        if (song.sectionTypes[s] != DROP) continue;
        SCOPED_TRACE(s);
        EXPECT_GT(sectionEnergy(s), sectionEnergy(s - 1) + 0.2f);
        EXPECT_GT(sectionEnergy(s), 0.8f);
    }
    // Quiet ends, middling verse and build.
    EXPECT_LT(sectionEnergy(0), 0.2f);
    EXPECT_LT(sectionEnergy(6), 0.2f);
    EXPECT_GT(sectionEnergy(1), sectionEnergy(0) + 0.2f);
    // Section 1 must sit at least 0.2 below section 3 in energy.
    EXPECT_LT(sectionEnergy(1), sectionEnergy(3) - 0.2f);
    // The detected tempo must be within 1 BPM of the tempo the song was synthesized at.
    EXPECT_NEAR(a.traits.bpm, song.bpm, 1.0);
}

} // namespace
