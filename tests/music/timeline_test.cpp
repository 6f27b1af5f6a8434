// The music timeline on hand-made section lists: phases, pulse zones, the
// per-moment queries and the tempo factor.
#include <gtest/gtest.h>

#include <vector>

#include "music/timeline.h"

namespace {

// Start and end in seconds, with type as a plain int so that values outside the section types (7
// below) can be given.
struct Spec {
    double start, end;
    int type;
    float energy;
};

// Sets only bpm, the sections and the duration, which is the last spec's end; with no specs the
// duration keeps its default.
SongAnalysis songOf(const std::vector<Spec>& specs, float bpm = 120.0f) {
    SongAnalysis a;
    a.traits.bpm = bpm;
    for (const Spec& s : specs) {
        Section section;
        section.start = s.start;
        section.end = s.end;
        section.type = s.type;
        section.energy = s.energy;
        a.sections.push_back(section);
    }
    if (!specs.empty()) a.traits.duration = static_cast<float>(specs.back().end);
    return a;
}

// The worked example: a short loud chorus inside a run of verses.
SongAnalysis example(float bpm = 120.0f) {
    return songOf({{0, 20, INTRO, 0.3f}, {20, 40, VERSE, 0.6f}, {40, 46, CHORUS, 0.9f}, {46, 70, VERSE, 0.6f}}, bpm);
}

void expectZones(const SceneTimeline& t, const std::vector<PulseZone>& expected) {
    ASSERT_EQ(t.zones.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(t.zones[i].start, expected[i].start) << i;
        EXPECT_DOUBLE_EQ(t.zones[i].end, expected[i].end) << i;
    }
}

void expectMood(const SectionMood& m, float density, float motion, float brightness, float saturation) {
    EXPECT_NEAR(m.density, density, 1e-6);
    EXPECT_NEAR(m.motion, motion, 1e-6);
    EXPECT_NEAR(m.brightness, brightness, 1e-6);
    EXPECT_NEAR(m.saturation, saturation, 1e-6);
}

// The 6 s chorus opens no phase of its own: the verse phase runs from 20 to 70 from section 1, and
// the chorus leaves only a 4 s zone, eight beats at 120 bpm.
TEST(SceneTimeline, WorkedExampleAbsorbsTheShortChorus) {
    const SceneTimeline t = computeSceneTimeline(example());
    ASSERT_EQ(t.phases.size(), 2u);
    EXPECT_EQ(t.phases[0].level, 0);
    EXPECT_EQ(t.phases[0].start, 0.0);
    EXPECT_EQ(t.phases[0].end, 20.0);
    EXPECT_EQ(t.phases[1].level, 1);
    EXPECT_EQ(t.phases[1].start, 20.0);
    EXPECT_EQ(t.phases[1].end, 70.0);
    EXPECT_EQ(t.phases[1].section, 1);
    EXPECT_FLOAT_EQ(t.phases[1].energy, 0.6f);
    expectZones(t, {{40, 44}});

    // Times before the first phase map to it, and times past the end map to the last.
    EXPECT_EQ(phaseIndexAt(t, -5.0), 0);
    EXPECT_EQ(phaseIndexAt(t, 19.9), 0);
    EXPECT_EQ(phaseIndexAt(t, 20.0), 1);
    EXPECT_EQ(phaseIndexAt(t, 500.0), 1);
}

TEST(SceneTimeline, ShortFirstSectionStillOpensAPhase) {
    const SceneTimeline t = computeSceneTimeline(songOf({{0, 5, INTRO, 0.2f}, {5, 30, VERSE, 0.6f}, {30, 60, DROP, 0.9f}}));
    ASSERT_EQ(t.phases.size(), 3u);
    EXPECT_EQ(t.phases[0].end, 5.0);
    EXPECT_EQ(t.phases[1].level, 1);
    EXPECT_EQ(t.phases[2].level, 2);
    expectZones(t, {{30, 60}});  // a long peak: the whole section
}

TEST(SceneTimeline, ZoneLengthIsEightBeatsWithinThreeToSixSeconds) {
    // Eight beats, clamped to 3..6 s: 60 bpm gives 8 s, cut to 6; 120 gives 4; 200 gives 2.4,
    // raised to 3; zero or negative bpm fall back to 6.
    const std::pair<float, double> cases[] = {{60.0f, 6.0}, {120.0f, 4.0}, {200.0f, 3.0}, {0.0f, 6.0}, {-30.0f, 6.0}};
    for (const auto& [bpm, length] : cases) {
        SCOPED_TRACE(bpm);
        expectZones(computeSceneTimeline(example(bpm)), {{40, 40 + length}});
    }
}

TEST(SceneTimeline, ShortZonesAreThirtySecondsApartWholeSectionZonesAlwaysCount) {
    // DROPs below the peak level make short zones.
    const SceneTimeline close = computeSceneTimeline(
        songOf({{0, 20, VERSE, 0.5f}, {20, 30, DROP, 0.6f}, {30, 40, VERSE, 0.5f}, {40, 50, DROP, 0.6f}}));
    // The second drop starts 20 s after the first zone, under the 30 s spacing, so it makes no
    // zone.
    expectZones(close, {{20, 24}});
    const SceneTimeline apart = computeSceneTimeline(
        songOf({{0, 20, VERSE, 0.5f}, {20, 30, DROP, 0.6f}, {30, 55, VERSE, 0.5f}, {55, 65, DROP, 0.6f}}));
    // Here it starts 35 s after, so it counts.
    expectZones(apart, {{20, 24}, {55, 59}});
    // A rising chorus (more than 0.15 over the section before) counts like a drop; a long peak needs no spacing.
    const SceneTimeline mixed = computeSceneTimeline(songOf(
        {{0, 20, VERSE, 0.5f}, {20, 26, CHORUS, 0.68f}, {26, 40, CHORUS, 0.9f}, {40, 45, CHORUS, 0.6f}, {45, 50, CHORUS, 0.8f}}));
    // The chorus at 20 rises 0.18 over the verse and makes a short zone; 26 to 40 is a
    // whole-section zone; the chorus at 45 rises 0.2 but lies 25 s after the short zone at 20.
    expectZones(mixed, {{20, 24}, {26, 40}});
}

TEST(SceneTimeline, LoudestSectionFallbackNeverPicksTheFirst) {
    const SceneTimeline t = computeSceneTimeline(songOf(
        {{0, 30, VERSE, 0.8f}, {30, 60, VERSE, 0.6f}, {60, 90, BREAK, 0.3f}, {90, 120, VERSE, 0.6f}}));
    expectZones(t, {{30, 34}});  // the first of the two loudest after section 0
    // A single VERSE is section 0, which the fallback skips, so it gets no zone.
    EXPECT_TRUE(computeSceneTimeline(songOf({{0, 60, VERSE, 0.8f}})).zones.empty());
    // A DROP is not a fallback pick: even as section 0 it makes a zone from 0.
    expectZones(computeSceneTimeline(songOf({{0, 60, DROP, 0.6f}})), {{0, 4}});
}

TEST(SceneTimeline, NoSectionsGiveOneMidPhaseAndNeutralValues) {
    SongAnalysis a;
    a.traits.duration = 42.0f;
    const SceneTimeline t = computeSceneTimeline(a);
    ASSERT_EQ(t.phases.size(), 1u);
    EXPECT_EQ(t.phases[0].start, 0.0);
    EXPECT_EQ(t.phases[0].end, 42.0);
    EXPECT_EQ(t.phases[0].level, 1);
    EXPECT_EQ(t.phases[0].section, 0);
    EXPECT_FLOAT_EQ(t.phases[0].energy, 0.5f);
    EXPECT_TRUE(t.zones.empty());
    for (double time : {-1.0, 0.0, 30.0, 100.0}) {
        EXPECT_EQ(phaseIndexAt(t, time), 0);
        EXPECT_EQ(pulseAmountAt(t, time), 0.0f);
        // These neutral values match those of a section type outside 0..6 in the mood test below.
        expectMood(sectionMoodAt(a, time), 0.8f, 0.85f, 0.9f, 0.95f);
        EXPECT_FLOAT_EQ(sectionIntensityAt(a, time), 0.8f);
    }
    // Even a timeline without phases answers index 0.
    EXPECT_EQ(phaseIndexAt(SceneTimeline{}, 3.0), 0);
}

TEST(PulseAmountAt, FadesInAndOutAroundTheZone) {
    SceneTimeline t;
    t.zones = {{40.0, 44.0}};
    EXPECT_EQ(pulseAmountAt(t, 39.0), 0.0f);
    EXPECT_EQ(pulseAmountAt(t, 45.5), 0.0f);
    EXPECT_EQ(pulseAmountAt(t, 38.0), 0.0f);
    EXPECT_EQ(pulseAmountAt(t, 47.0), 0.0f);
    for (double time : {40.5, 42.0, 43.5}) EXPECT_FLOAT_EQ(pulseAmountAt(t, time), 1.0f) << time;
    EXPECT_FLOAT_EQ(pulseAmountAt(t, 39.75), 0.5f);   // halfway through the fade-in
    EXPECT_FLOAT_EQ(pulseAmountAt(t, 44.5), 0.5f);    // halfway through the fade-out
    // Overlapping zones: the stronger envelope.
    t.zones.push_back({44.5, 50.0});
    // Whatever the first zone's fade-out gives at 45, the second zone, started half a second
    // before, gives 1.
    EXPECT_FLOAT_EQ(pulseAmountAt(t, 45.0), 1.0f);
}

TEST(TempoFactor, SmoothstepFromEightyToOneHundredTwentyEight) {
    // Smoothstep between 80 and 128 bpm, scaled to 0.35..1: at 104, t = 0.5 and 3t^2 - 2t^3 = 0.5,
    // so the factor is 0.35 + 0.65 * 0.5 = 0.675.
    const std::pair<float, float> cases[] = {{60.0f, 0.35f}, {80.0f, 0.35f}, {104.0f, 0.675f}, {128.0f, 1.0f}, {150.0f, 1.0f}};
    for (const auto& [bpm, factor] : cases) EXPECT_FLOAT_EQ(tempoFactor(bpm), factor) << bpm;
}

TEST(SectionMoodAt, ByTypeAndProgress) {
    const SongAnalysis a = songOf({{0, 10, INTRO, 0.3f}, {10, 20, VERSE, 0.6f}, {20, 30, BUILD, 0.6f},
                                   {30, 40, CHORUS, 0.8f}, {40, 50, DROP, 0.9f}, {50, 60, BREAK, 0.3f},
                                   {60, 70, OUTRO, 0.2f}, {70, 70.5, INTRO, 0.2f}, {70.5, 80, 7, 0.5f}});
    expectMood(sectionMoodAt(a, -2.0), 0.3f, 0.45f, 0.65f, 0.8f);  // before the first start: section 0 at its start
    // Halfway through the 10 s intro, density has risen 0.15 and motion 0.1 from their start
    // values, while brightness and saturation stay unchanged.
    expectMood(sectionMoodAt(a, 5.0), 0.45f, 0.55f, 0.65f, 0.8f);
    expectMood(sectionMoodAt(a, 15.0), 0.7f, 0.8f, 0.9f, 0.95f);
    expectMood(sectionMoodAt(a, 20.0), 0.6f, 0.7f, 0.85f, 0.9f);
    // A quarter of the way through BUILD, the values have moved 0.125 of the rise they complete
    // just before the section ends at 30.
    expectMood(sectionMoodAt(a, 22.5), 0.6f + 0.45f * 0.125f, 0.7f + 0.8f * 0.125f, 0.85f + 0.5f * 0.125f,
               0.9f + 0.2f * 0.125f);
    expectMood(sectionMoodAt(a, 29.999999), 1.05f, 1.5f, 1.35f, 1.1f);
    expectMood(sectionMoodAt(a, 35.0), 1.0f, 1.2f, 1.25f, 1.1f);
    expectMood(sectionMoodAt(a, 45.0), 1.1f, 1.45f, 1.45f, 1.15f);
    expectMood(sectionMoodAt(a, 55.0), 0.3f, 0.4f, 0.7f, 0.75f);
    expectMood(sectionMoodAt(a, 69.999999), 0.2f, 0.3f, 0.55f, 0.75f);
    expectMood(sectionMoodAt(a, 70.25), 0.375f, 0.5f, 0.65f, 0.8f);  // progress against 1 s, not 0.5 s
    expectMood(sectionMoodAt(a, 75.0), 0.8f, 0.85f, 0.9f, 0.95f);    // a type outside 0..6

    // Type 7 gives 0.8, the same as a song with no sections.
    const std::pair<double, float> intensities[] = {{5, 0.5f},  {15, 0.8f}, {25, 1.0f}, {35, 1.2f}, {45, 1.3f},
                                                     {55, 0.4f}, {65, 0.5f}, {75, 0.8f}};
    for (const auto& [time, intensity] : intensities) EXPECT_FLOAT_EQ(sectionIntensityAt(a, time), intensity) << time;
}

} // namespace
