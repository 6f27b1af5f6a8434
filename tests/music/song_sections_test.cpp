// Sections and the timeline of whole analysed songs: the synthesised structured
// song (analysed once per program with six workers, and once more with one where
// the two are compared), the demo song the build writes, and inputs too short for
// sections or for boundaries.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "demo/song_synth.h"
#include "music/analysis.h"
#include "music/boundaries.h"
#include "music/queries.h"
#include "music/sections.h"
#include "music/tempo.h"
#include "music/timeline.h"

namespace {

// Sample rate in hertz of every synthesised input here; the short-song test also divides sample
// counts by it to get seconds.
constexpr unsigned int RATE = 48000;

// One structured song and everything the StructuredSong tests read from it, built once by
// structured() and afterwards only read.
struct AnalysedSong {
    synth::StructuredSong song;
    SongAnalysis analysis;        // six frame workers
    SceneTimeline timeline;
    SectionBoundaries boundaries;  // the boundary step as the analysis ran it
    // Seconds per four-beat bar of the synthesised tempo; the tests accept a boundary or drop
    // start within 2 * bar of where the song changes.
    double bar = 0.0;
};

// The lambda runs on the first call only, so the six-worker analysis of the structured song is
// done once per program and every caller gets the same const object.
const AnalysedSong& structured() {
    static const AnalysedSong s = [] {
        AnalysedSong out;
        out.song = synth::structuredSong(RATE);
        out.analysis = analyzeSong(out.song.samples, RATE, 6);
        out.timeline = computeSceneTimeline(out.analysis);
        // Run the boundary step again from the first downbeat estimate, as the analysis did.
        SongAnalysis before = out.analysis;
        // Only the copy's phase is reset, so out.analysis keeps the phase analyzeSong ended with,
        // and the first test can check that the boundary step recorded the same one.
        before.downbeatPhase = firstDownbeatPhase(before.beats, before.frames, before.hopSeconds);
        out.boundaries = findSectionBoundaries(before);
        // At 120 bpm, for example, this is 4 * 60 / 120 = 2 s, so the two-bar tolerance is 4 s.
        out.bar = 4 * 60.0 / out.song.bpm;
        return out;
    }();
    return s;
}

// The section of the analysis that starts nearest to a time.
const Section& sectionNear(const SongAnalysis& a, double time) {
    // Starts from section 0 and moves only on a strictly smaller distance, so a tie keeps the
    // earlier section; the sections must not be empty.
    const Section* best = &a.sections[0];
    for (const Section& s : a.sections)
        if (std::fabs(s.start - time) < std::fabs(best->start - time)) best = &s;
    return *best;
}

TEST(StructuredSong, BoundariesWithinTwoBarsOfEveryChange) {
    const AnalysedSong& s = structured();
    const std::vector<double>& times = s.boundaries.times;
    // The boundary step, run from the first downbeat estimate, reports the same phase that the
    // finished analysis holds.
    EXPECT_EQ(s.boundaries.downbeatPhase, s.analysis.downbeatPhase);
    ASSERT_GE(times.size(), 2u);
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_DOUBLE_EQ(times.back(), s.analysis.traits.duration);
    // The first section start is the song's beginning, not a change, so it is left out.
    const std::vector<double> changes(s.song.sectionStarts.begin() + 1, s.song.sectionStarts.end());
    const auto near = [&](double t, const std::vector<double>& list) {
        for (double x : list)
            if (std::fabs(x - t) <= 2 * s.bar) return true;
        return false;
    };
    for (double change : changes) EXPECT_TRUE(near(change, times)) << "no boundary near " << change;
    // The first and last entries are 0 and the duration, checked above, so only the inner
    // boundaries must lie near a change.
    for (size_t i = 1; i + 1 < times.size(); ++i) EXPECT_TRUE(near(times[i], changes)) << "stray boundary " << times[i];
    // The analysis's sections start on these boundaries (merging only removes some).
    for (const Section& section : s.analysis.sections)
        EXPECT_NE(std::find(times.begin(), times.end(), section.start), times.end()) << section.start;
}

TEST(StructuredSong, IntroFirstOutroLastAndRepeatedDrops) {
    const AnalysedSong& s = structured();
    const std::vector<Section>& sections = s.analysis.sections;
    ASSERT_GE(sections.size(), 4u);
    EXPECT_EQ(sections.front().type, INTRO);
    EXPECT_EQ(sections.back().type, OUTRO);

    // The test takes entries 3 and 5 of the song's section starts as its two drops.
    const double firstDrop = s.song.sectionStarts[3];
    const double secondDrop = s.song.sectionStarts[5];
    const Section& drop1 = sectionNear(s.analysis, firstDrop);
    const Section& drop2 = sectionNear(s.analysis, secondDrop);
    EXPECT_NEAR(drop1.start, firstDrop, 2 * s.bar);
    EXPECT_NEAR(drop2.start, secondDrop, 2 * s.bar);
    EXPECT_EQ(drop1.type, DROP);
    // Matching clusters show that the analysis grouped the second drop with the first as a repeat.
    EXPECT_EQ(drop2.cluster, drop1.cluster);

    // Contiguous from 0 to the end, and the starts recorded in the traits.
    EXPECT_EQ(sections.front().start, 0.0);
    EXPECT_DOUBLE_EQ(sections.back().end, s.analysis.traits.duration);
    std::vector<double> starts;
    for (size_t i = 0; i < sections.size(); ++i) {
        starts.push_back(sections[i].start);
        if (i > 0) {
            EXPECT_EQ(sections[i].start, sections[i - 1].end);
        }
    }
    EXPECT_EQ(s.analysis.traits.sectionStarts, starts);
    // Five seconds into the first drop, the index lookup must give drop1's position, found by
    // pointer difference within the sections vector.
    EXPECT_EQ(sectionIndexAt(s.analysis, firstDrop + 5.0), &drop1 - sections.data());
}

TEST(StructuredSong, CalmMidAndPeakPhasesWithPulseZonesOnTheDrops) {
    const AnalysedSong& s = structured();
    bool levels[3] = {false, false, false};
    // Marks each level seen; the array holds levels 0 to 2 only.
    for (const TimelinePhase& p : s.timeline.phases) levels[p.level] = true;
    EXPECT_TRUE(levels[0] && levels[1] && levels[2]);
    EXPECT_EQ(s.timeline.phases.front().level, 0);

    for (double drop : {s.song.sectionStarts[3], s.song.sectionStarts[5]}) {
        // Five seconds after each drop's start lies inside the drop, where the phase must be the
        // peak level and the pulse fully on.
        EXPECT_EQ(s.timeline.phases[phaseIndexAt(s.timeline, drop + 5.0)].level, 2) << drop;
        EXPECT_FLOAT_EQ(pulseAmountAt(s.timeline, drop + 5.0), 1.0f) << drop;
        bool zoneStarts = false;
        for (const PulseZone& z : s.timeline.zones) zoneStarts = zoneStarts || std::fabs(z.start - drop) <= 2 * s.bar;
        EXPECT_TRUE(zoneStarts) << drop;
    }
    // Five seconds into the song's second section, no pulse plays.
    EXPECT_EQ(pulseAmountAt(s.timeline, s.song.sectionStarts[1] + 5.0), 0.0f);
}

TEST(StructuredSong, SameSectionsPhasesAndZonesForOneAndSixWorkers) {
    const AnalysedSong& s = structured();
    const SongAnalysis singleWorker = analyzeSong(s.song.samples, RATE, 1);
    const std::vector<Section>& six = s.analysis.sections;
    const std::vector<Section>& one = singleWorker.sections;
    // Exact equality throughout: the worker count must not change any value, not even by rounding.
    ASSERT_EQ(one.size(), six.size());
    for (size_t i = 0; i < six.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(one[i].start, six[i].start);
        EXPECT_EQ(one[i].end, six[i].end);
        EXPECT_EQ(one[i].type, six[i].type);
        EXPECT_EQ(one[i].cluster, six[i].cluster);
        EXPECT_EQ(one[i].energy, six[i].energy);
        EXPECT_EQ(one[i].energyTrend, six[i].energyTrend);
        EXPECT_EQ(one[i].high, six[i].high);
        EXPECT_EQ(one[i].noveltyBoundary, six[i].noveltyBoundary);
    }
    EXPECT_EQ(singleWorker.downbeatPhase, s.analysis.downbeatPhase);

    const SceneTimeline t = computeSceneTimeline(singleWorker);
    ASSERT_EQ(t.phases.size(), s.timeline.phases.size());
    for (size_t i = 0; i < t.phases.size(); ++i) {
        EXPECT_EQ(t.phases[i].start, s.timeline.phases[i].start);
        EXPECT_EQ(t.phases[i].end, s.timeline.phases[i].end);
        EXPECT_EQ(t.phases[i].level, s.timeline.phases[i].level);
        EXPECT_EQ(t.phases[i].section, s.timeline.phases[i].section);
    }
    ASSERT_EQ(t.zones.size(), s.timeline.zones.size());
    for (size_t i = 0; i < t.zones.size(); ++i) {
        EXPECT_EQ(t.zones[i].start, s.timeline.zones[i].start);
        EXPECT_EQ(t.zones[i].end, s.timeline.zones[i].end);
    }
}

// The demo song is what a first start plays: it has to show the game's calm opening
// and its loudest scenes.
TEST(DemoSong, OpensWithAnIntroAndReachesADropAndAPeak) {
    const synth::StructuredSong song = synth::structuredSong(synth::DEMO_RATE, synth::DEMO_SECTION_BARS);
    const SongAnalysis a = analyzeSong(song.samples, synth::DEMO_RATE);
    const SceneTimeline t = computeSceneTimeline(a);
    // The section type names, joined with spaces, go into the trace so that a failure shows the
    // whole section list.
    std::string found;
    for (const Section& section : a.sections) found += std::string(sectionTypeName(section.type)) + " ";
    SCOPED_TRACE("sections: " + found);

    ASSERT_FALSE(a.sections.empty());
    EXPECT_EQ(a.sections.front().type, INTRO);
    EXPECT_TRUE(std::any_of(a.sections.begin(), a.sections.end(), [](const Section& s) { return s.type == DROP; }));
    EXPECT_TRUE(std::any_of(t.phases.begin(), t.phases.end(), [](const TimelinePhase& p) { return p.level == 2; }));
}

TEST(DemoSong, BuiltFileIsTheMono48kHzSong) {
    SF_INFO info{};
    // ORV_DEMO_SONG_PATH comes from the build; sf_open fills info when it succeeds, so the file
    // can be closed before the checks.
    SNDFILE* file = sf_open(ORV_DEMO_SONG_PATH, SFM_READ, &info);
    ASSERT_NE(file, nullptr) << ORV_DEMO_SONG_PATH << ": " << sf_strerror(nullptr);
    sf_close(file);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Length in seconds is frames over sample rate: 90 s, within 10 ms.
    EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate, 90.0, 0.01);
}

// Silence, then a loud beat: a sharp change that a long enough song would split at.
std::vector<float> quietThenLoud(size_t samples) {
    // Half the requested length is silence and the click track is as long as the whole request, so
    // the resize keeps only the clicks' first half and the result has exactly the requested
    // samples.
    std::vector<float> out = synth::silence(static_cast<double>(samples) / RATE / 2, RATE);
    synth::append(out, synth::clickTrack(128, static_cast<double>(samples) / RATE, RATE, synth::Click::KickAndTick));
    out.resize(samples);
    return out;
}

// With 2048-sample frames at a 512-sample hop, 9728 = 2048 + 512 * 15 samples is the shortest
// input with sixteen frames; 9727 has fifteen and gives no section.
TEST(ShortSongs, NoSectionsBelowSixteenFramesOneUpToTheNoveltyLimit) {
    EXPECT_TRUE(analyzeSong(quietThenLoud(9727), RATE).sections.empty());
    // 2048 + 512 * 1124 samples give the frames 2W + 1 that the first novelty sample needs.
    for (size_t samples : {size_t{9728}, size_t{2048 + 512 * 1124 - 1}}) {
        SCOPED_TRACE(samples);
        const SongAnalysis a = analyzeSong(quietThenLoud(samples), RATE);
        ASSERT_EQ(a.sections.size(), 1u);
        EXPECT_EQ(a.sections[0].start, 0.0);
        // The one section spans the whole input, its end being the sample count over the rate.
        EXPECT_FLOAT_EQ(a.sections[0].end, static_cast<float>(samples) / RATE);
        EXPECT_EQ(a.traits.sectionStarts, std::vector<double>{0.0});
    }
}

} // namespace
