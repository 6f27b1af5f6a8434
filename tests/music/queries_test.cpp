// Time queries on hand-made analyses: frames, energy, section and beat position,
// including times before, after and outside any range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "music/queries.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

SongAnalysis twoFrames() {
    SongAnalysis a;
    a.hopSeconds = 0.5;
    a.frames.resize(2);
    for (float& b : a.frames[1].bands) b = 1.0f;
    a.frames[1].loud = 0.6f;
    a.frames[0].onset = 0.8f;
    a.frames[1].onset = 0.2f;
    return a;
}

TEST(FrameAt, InterpolatesBandsAndTakesTheLargerOnset) {
    const SongAnalysis a = twoFrames();
    const FrameFeatures mid = frameAt(a, 0.125);  // a quarter of the way
    EXPECT_FLOAT_EQ(mid.bands[7], 0.25f);
    EXPECT_FLOAT_EQ(mid.loud, 0.15f);
    EXPECT_FLOAT_EQ(mid.onset, 0.8f);

    for (double t : {-3.0, 0.0, NaN}) EXPECT_FLOAT_EQ(frameAt(a, t).onset, 0.8f) << t;
    for (double t : {0.5, 7.0, 1e300, std::numeric_limits<double>::infinity()}) {
        const FrameFeatures last = frameAt(a, t);
        EXPECT_FLOAT_EQ(last.onset, 0.2f) << t;
        EXPECT_FLOAT_EQ(last.bands[0], 1.0f) << t;
    }
    const FrameFeatures none = frameAt(SongAnalysis{}, 1.0);
    EXPECT_EQ(none.onset, 0.0f);
    EXPECT_EQ(none.bands[15], 0.0f);
}

TEST(EnergyAt, FrameOfTheTimeClampedAndADefaultWithoutCurve) {
    SongAnalysis a;
    a.hopSeconds = 0.5;
    a.energy = {0.1f, 0.2f, 0.3f};
    EXPECT_FLOAT_EQ(energyAt(a, 0.99), 0.2f);
    EXPECT_FLOAT_EQ(energyAt(a, -0.25), 0.1f);  // half a hop before 0 truncates to 0
    EXPECT_FLOAT_EQ(energyAt(a, -100.0), 0.1f);
    EXPECT_FLOAT_EQ(energyAt(a, NaN), 0.1f);
    EXPECT_FLOAT_EQ(energyAt(a, 1e300), 0.3f);
    EXPECT_FLOAT_EQ(energyAt(SongAnalysis{}, 12.0), 0.3f);
}

TEST(SectionIndexAt, LastSectionStartedAndZeroOtherwise) {
    SongAnalysis a;
    EXPECT_EQ(sectionIndexAt(a, 50.0), 0);
    a.sections.resize(3);
    a.sections[0].start = 1.0;
    a.sections[1].start = 10.0;
    a.sections[2].start = 20.0;
    EXPECT_EQ(sectionIndexAt(a, 0.5), 0);
    EXPECT_EQ(sectionIndexAt(a, 10.0), 1);
    EXPECT_EQ(sectionIndexAt(a, 19.99), 1);
    EXPECT_EQ(sectionIndexAt(a, 1e9), 2);
    EXPECT_EQ(sectionIndexAt(a, NaN), 0);
}

TEST(BeatPositionAt, FourCasesAndNaN) {
    SongAnalysis a;
    a.traits.bpm = 120.0f;
    // Fewer than two beats: counted from the middle beat at the song's tempo, never below 30 bpm.
    a.traits.middleBeatTime = 2.0;
    EXPECT_DOUBLE_EQ(beatPositionAt(a, 3.0), 2.0);
    a.beats = {5.0};
    a.traits.bpm = 10.0f;
    EXPECT_DOUBLE_EQ(beatPositionAt(a, 6.0), 2.0);
    EXPECT_DOUBLE_EQ(beatPositionAt(SongAnalysis{}, 1.5), 3.0);

    a.traits.bpm = 120.0f;
    a.beats = {1.0, 1.5, 2.5, 2.5005, 3.0};
    EXPECT_DOUBLE_EQ(beatPositionAt(a, 0.5), -1.0);        // before the first beat
    EXPECT_DOUBLE_EQ(beatPositionAt(a, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(beatPositionAt(a, 4.0), 6.0);         // after the last: (4 - 3) / 0.5 + 4
    EXPECT_DOUBLE_EQ(beatPositionAt(a, 2.0), 1.5);         // between beats 1 and 2
    EXPECT_NEAR(beatPositionAt(a, 2.5002), 2.2, 1e-9);     // beats closer than 1 ms count as 1 ms apart
    EXPECT_TRUE(std::isnan(beatPositionAt(a, NaN)));
}

} // namespace
