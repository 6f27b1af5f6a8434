// The music values on hand-made songs: the smoothing of the spectrum, the
// intensity's tempo and level factors, the beat accent, the kick, the mood's
// look-ahead, the song's end and a paused moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "app/music_values.h"
#include "song_fixture.h"

namespace {

constexpr float DT = 1.0f / 60.0f;

struct Song {
    SongAnalysis analysis;
    SceneTimeline timeline;
};

Song songOf(SongAnalysis analysis) {
    Song song{std::move(analysis), {}};
    song.timeline = computeSceneTimeline(song.analysis);
    return song;
}

// A verse then a long loud drop from 10 s: the drop is a PEAK phase and a pulse
// zone whose amount is 1 from 10.5 s to 39.5 s.
Song dropSong(float bpm, float level = 0.5f, float onset = 0.0f) {
    SongAnalysis a = steadyAnalysis(bpm, 40.0, {{0.0, VERSE, 0.6f}, {10.0, DROP, 0.9f}}, level);
    for (FrameFeatures& f : a.frames) f.onset = onset;
    return songOf(std::move(a));
}

struct Player {
    explicit Player(const Song& played) : song(played) {}

    const Song& song;
    MusicLevels levels;
    float pulseLevel = 0.0f;
    int level = 0;
    double clock = 0.0;
    bool ended = false;

    void frame(float dt = DT) {
        updateMusicLevels(levels, pulseLevel, song.analysis, song.timeline, song.analysis.traits.bpm, level, clock, dt,
                          ended);
    }
    // Plays on at the song's pace until the clock reaches `until`.
    void playTo(double until) {
        while (clock + 1e-9 < until) {
            clock += DT;
            frame();
        }
    }
    // Frames that keep the clock where it is.
    void hold(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / DT); ++i) frame();
    }
};

TEST(MusicValues, SpectrumCoversPartOfAStepInOneSecond) {
    const float covered = 1.0f - std::exp(-1.2f);
    struct Row {
        float from, to;
    };
    for (const Row row : {Row{0.0f, 0.8f}, Row{0.0f, 0.3f}, Row{1.0f, 0.25f}}) {
        const Song song = songOf(steadyAnalysis(120.0f, 30.0, {}, row.to));
        Player p{song};
        for (int slot = 0; slot <= music_slot::LOUD; ++slot) p.levels[slot] = row.from;
        p.levels[20] = p.levels[22] = 0.7f;
        p.clock = 5.0;
        for (int i = 0; i < 60; ++i) p.frame();
        for (int slot = 0; slot <= music_slot::LOUD; ++slot)
            EXPECT_NEAR(p.levels[slot], row.from + (row.to - row.from) * covered, 1e-4) << slot << " to " << row.to;
        // The spare slots are no business of the game.
        EXPECT_EQ(p.levels[20], 0.7f);
        EXPECT_EQ(p.levels[22], 0.7f);
    }
}

TEST(MusicValues, IntensitySettlesOnTempoLevelAndEnergy) {
    struct Row {
        float bpm;
        int level;
        float energy;
        float intensity;
    };
    const Row rows[] = {
        // The tempo factor: 0.3 at 80 bpm and below, 1 at 135 and above, halfway between.
        {60.0f, 0, 0.5f, 0.725f * 0.3f},
        {80.0f, 0, 0.5f, 0.725f * 0.3f},
        {107.5f, 0, 0.5f, 0.725f * 0.65f},
        {135.0f, 0, 0.5f, 0.725f},
        {170.0f, 0, 0.5f, 0.725f},
        // Energy 0 keeps 0.45 of it.
        {135.0f, 0, 0.0f, 0.45f},
        // Levels raise it by up to a quarter, in fine steps: level 10 is already above level 1.
        {135.0f, 9, 0.5f, 0.725f * (1.0f + 0.25f * 9.0f / 19.0f)},
        {80.0f, 19, 0.5f, 0.725f * 1.25f * 0.3f},
        {135.0f, 19, 0.5f, 0.725f * 1.25f},
        // ... but never beyond 1.
        {135.0f, 19, 1.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SongAnalysis a = steadyAnalysis(row.bpm, 60.0);
        a.energy.assign(a.energy.size(), row.energy);
        const Song song = songOf(std::move(a));
        Player p{song};
        p.level = row.level;
        p.playTo(50.0);
        EXPECT_NEAR(p.levels[music_slot::ENERGY], row.energy, 1e-4) << row.bpm;
        EXPECT_NEAR(p.levels[music_slot::INTENSITY], row.intensity, 1e-4) << row.bpm << " bpm, level " << row.level;

        // From the default 0.5 with the energy already in place: 1 - 1/e of the step in 1 s.
        Player q{song};
        q.level = row.level;
        q.levels[music_slot::ENERGY] = row.energy;
        q.playTo(1.0);
        EXPECT_NEAR(q.levels[music_slot::INTENSITY], row.intensity + (0.5f - row.intensity) * std::exp(-1.0f), 1e-4)
            << row.bpm << " bpm, level " << row.level;
    }
}

// Two runs of the same song that differ in one feature: whether the beat accent
// sees the difference.
std::vector<float> accentTrace(const Song& song, double from, double to) {
    Player p{song};
    p.playTo(from);
    std::vector<float> trace;
    while (p.clock < to) {
        p.playTo(p.clock + DT);
        trace.push_back(p.levels[music_slot::ACCENT]);
    }
    return trace;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float most = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::fabs(a[i] - b[i]));
    return most;
}

TEST(MusicValues, OnsetsAccentOnlyFrom92Bpm) {
    // Inside the drop's pulse zone with the bass at its top, the onsets reach the
    // accent only through its target (the zone pulse already sees the full bass).
    for (const float bpm : {70.0f, 91.0f, 100.0f, 130.0f}) {
        const Song quiet = dropSong(bpm, 1.0f, 0.0f);
        const Song struck = dropSong(bpm, 1.0f, 1.0f);
        const float difference = largestDifference(accentTrace(quiet, 15.0, 20.0), accentTrace(struck, 15.0, 20.0));
        if (bpm < 92.0f)
            EXPECT_EQ(difference, 0.0f) << bpm;
        else
            EXPECT_GT(difference, 0.1f) << bpm;

        Player p{struck};
        p.playTo(20.0);
        if (bpm < 92.0f) {
            EXPECT_EQ(p.pulseLevel, 0.0f) << bpm;
        }
    }
}

TEST(MusicValues, BelowNinetyFiveBpmTheAccentIsTheBarWaveAlone) {
    // No sections: no zone and one MID phase; onsets 0: no accent target. What
    // is left is the bar wave and the tail, which follows the bass.
    struct Row {
        float bpm;
        float tail;  // the least difference the bass makes
    };
    for (const auto [bpm, tail] : {Row{60.0f, 0.0f}, Row{94.0f, 0.0f}, Row{100.0f, 0.003f}, Row{140.0f, 0.1f}}) {
        const Song soft = songOf(steadyAnalysis(bpm, 30.0, {}, 0.0f));
        const Song loud = songOf(steadyAnalysis(bpm, 30.0, {}, 1.0f));
        const std::vector<float> trace = accentTrace(soft, 5.0, 15.0);
        const float difference = largestDifference(trace, accentTrace(loud, 5.0, 15.0));
        if (bpm < 95.0f) {
            EXPECT_EQ(difference, 0.0f) << bpm;
            // A quarter of a wave rising and falling over eight beats.
            double clock = 5.0;
            for (const float accent : trace) {
                clock += DT;
                const double bars = (clock - 0.03) * bpm / 60.0 / 8.0;
                EXPECT_NEAR(accent, 0.25 * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * bars)), 1e-4) << bpm << " at " << clock;
            }
        } else {
            EXPECT_GT(difference, tail) << bpm;
        }
    }
}

TEST(MusicValues, TheTailIsSmallerInCalmStretches) {
    // The bass's share of the accent at 140 bpm: one long intro is a CALM phase,
    // no sections make one MID phase; same energy, no zone, no onsets.
    const auto bassShare = [](const std::vector<SectionSpec>& sections) {
        const Song soft = songOf(steadyAnalysis(140.0f, 30.0, sections, 0.0f));
        const Song loud = songOf(steadyAnalysis(140.0f, 30.0, sections, 1.0f));
        return largestDifference(accentTrace(soft, 5.0, 15.0), accentTrace(loud, 5.0, 15.0));
    };
    const float calm = bassShare({{0.0, INTRO, 0.5f}});
    const float mid = bassShare({});
    EXPECT_GT(mid, 0.1f);
    EXPECT_NEAR(calm / mid, 0.15f / 0.5f, 1e-3);
}

TEST(MusicValues, TheZonePulseBeatsInsideAZone) {
    // At 91 bpm (no accent target, no tail) in the drop's zone: what the accent
    // holds beyond the bar wave is the zone pulse, the tempo factor on each beat
    // with the bass or the onset, whichever is stronger, fading as the square of
    // the beat wave between beats.
    const float bpm = 91.0f;
    struct Row {
        double phase;  // fraction of a beat
        float bass, onset;
        float share;  // of the tempo factor
    };
    const Row rows[] = {
        {0.0, 1.0f, 0.0f, 1.0f},  {0.25, 1.0f, 0.0f, 0.25f}, {0.5, 1.0f, 0.0f, 0.0f},
        {0.75, 1.0f, 0.0f, 0.25f}, {0.0, 0.0f, 0.0f, 0.4f},   {0.0, 0.5f, 0.0f, 0.7f},
        {0.0, 0.0f, 0.5f, 0.7f},  {0.0, 0.5f, 1.0f, 1.0f},
    };
    for (const Row& row : rows) {
        const Song song = dropSong(bpm, row.bass, row.onset);
        Player p{song};
        const double beats = 30.0 + row.phase;
        p.clock = beats * 60.0 / bpm + 0.03;
        p.frame();
        const double barWave = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * beats / 8.0);
        EXPECT_NEAR(p.levels[music_slot::ACCENT] - 0.25 * barWave, row.share * tempoFactor(bpm), 1e-4)
            << row.phase << " " << row.bass << " " << row.onset;
    }
}

TEST(MusicValues, AccentAndKickRiseFastAndFallSlowly) {
    // In the pulse zone at 140 bpm with full bass and the intensity at 1 the
    // accent target and the kick are 1 on strong onsets and 0 without.
    struct Row {
        float onset;
        float from;
        float accent, kick;  // after 10 frames
    };
    const float t = 10.0f * DT;
    const Row rows[] = {
        {1.0f, 0.0f, 1.0f - std::exp(-30.0f * t), 1.0f - std::exp(-30.0f * t)},
        {1.0f, 0.5f, 1.0f - 0.5f * std::exp(-30.0f * t), 1.0f - 0.5f * std::exp(-30.0f * t)},
        {0.0f, 1.0f, std::exp(-3.0f * t), std::exp(-4.0f * t)},
        {0.0f, 0.5f, 0.5f * std::exp(-3.0f * t), 0.5f * std::exp(-4.0f * t)},
    };
    for (const Row& row : rows) {
        SongAnalysis a = steadyAnalysis(140.0f, 40.0, {{0.0, VERSE, 0.6f}, {10.0, DROP, 0.9f}}, 1.0f);
        for (FrameFeatures& f : a.frames) f.onset = row.onset;
        a.energy.assign(a.energy.size(), 1.0f);
        const Song song = songOf(std::move(a));
        Player p{song};
        p.level = 19;
        p.levels[music_slot::ENERGY] = 1.0f;
        p.levels[music_slot::INTENSITY] = 1.0f;
        p.levels[music_slot::KICK] = row.from;
        p.pulseLevel = row.from;
        p.clock = 20.0;
        for (int i = 0; i < 10; ++i) {
            p.clock += DT;
            p.frame();
        }
        EXPECT_FLOAT_EQ(p.levels[music_slot::INTENSITY], 1.0f);
        EXPECT_NEAR(p.pulseLevel, row.accent, 1e-5) << row.onset << " from " << row.from;
        EXPECT_NEAR(p.levels[music_slot::KICK], row.kick, 1e-5) << row.onset << " from " << row.from;
    }
}

TEST(MusicValues, MoodMovesAheadOfASection) {
    // A verse, then a chorus at 20 s.
    const Song song = songOf(steadyAnalysis(120.0f, 40.0, {{0.0, VERSE, 0.6f}, {20.0, CHORUS, 0.7f}}));
    const float verse[4] = {0.7f, 0.8f, 0.9f, 0.95f};
    const float chorus[4] = {1.0f, 1.2f, 1.25f, 1.1f};
    Player p{song};

    // The values lag the clock by 30 ms and the mood looks 1.2 s ahead of them.
    p.playTo(20.0 - 1.2 + 0.03 - 0.02);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p.levels[music_slot::MOOD_DENSITY + i], verse[i], 1e-5) << i;

    p.playTo(19.9);
    for (int i = 0; i < 4; ++i) {
        const float moved = (p.levels[music_slot::MOOD_DENSITY + i] - verse[i]) / (chorus[i] - verse[i]);
        EXPECT_GT(moved, 0.5f) << i;
        EXPECT_LT(moved, 0.8f) << i;
    }

    p.playTo(30.0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p.levels[music_slot::MOOD_DENSITY + i], chorus[i], 1e-3) << i;
}

TEST(MusicValues, AfterTheEndNoAccentAndTheEnergySinks) {
    // Full onsets inside the pulse zone: the accent would be strong.
    const Song song = dropSong(140.0f, 1.0f, 1.0f);
    Player p{song};
    p.playTo(40.0);
    ASSERT_GT(p.levels[music_slot::ENERGY], 0.85f);
    p.ended = true;
    float before = p.levels[music_slot::ENERGY];
    for (int i = 0; i < 60 * 30; ++i) {
        p.frame();
        EXPECT_EQ(p.levels[music_slot::ACCENT], 0.0f);
        EXPECT_LE(p.levels[music_slot::ENERGY], before);
        before = p.levels[music_slot::ENERGY];
    }
    // The pull to 0.2 meets the last frame's energy each frame: they balance halfway.
    const float k = std::exp(-0.5f * DT);
    EXPECT_NEAR(p.levels[music_slot::ENERGY], (0.2f + 0.9f * k) / (1.0f + k), 1e-4);

    // A song whose energy ends low settles at 0.2 itself.
    SongAnalysis faded = steadyAnalysis(140.0f, 40.0);
    faded.energy.assign(faded.energy.size(), 0.2f);
    const Song quiet = songOf(std::move(faded));
    Player q{quiet};
    q.clock = 40.0;
    q.ended = true;
    q.hold(30.0);
    EXPECT_NEAR(q.levels[music_slot::ENERGY], 0.2f, 1e-4);
    EXPECT_EQ(q.levels[music_slot::ACCENT], 0.0f);
}

TEST(MusicValues, ValuesSettleOnAPausedMoment) {
    const Song song = dropSong(128.0f, 0.6f, 0.8f);
    Player p{song};
    p.playTo(20.4);
    p.hold(30.0);
    const MusicLevels settled = p.levels;
    const float pulse = p.pulseLevel;
    p.hold(1.0);
    for (int slot = 0; slot < music_slot::COUNT; ++slot) EXPECT_NEAR(p.levels[slot], settled[slot], 1e-6) << slot;
    EXPECT_NEAR(p.pulseLevel, pulse, 1e-6);
    for (int slot = 0; slot <= music_slot::LOUD; ++slot) EXPECT_NEAR(p.levels[slot], 0.6f, 1e-4) << slot;
    EXPECT_GT(p.levels[music_slot::ACCENT], 0.0f);
}

} // namespace
