// Section records on hand-made lists: measuring, repeat clusters, the label rules,
// merging and the type names.
#include <gtest/gtest.h>

#include <vector>

#include "music/analysis.h"
#include "music/sections.h"

namespace {

// A section in a cluster of its own unless given one.
Section section(double start, double end, float energy, float trend = 0.0f, int cluster = -1) {
    Section s;
    s.start = start;
    s.end = end;
    s.energy = energy;
    s.energyTrend = trend;
    s.cluster = cluster;
    return s;
}

// Ten-second sections, each its own cluster, with the given energies.
std::vector<Section> sectionsOf(const std::vector<float>& energies) {
    std::vector<Section> out;
    // Section i spans [10·i, 10·(i+1)) seconds and sits in cluster i, so three energies give 0–10,
    // 10–20 and 20–30 with no shared cluster.
    for (size_t i = 0; i < energies.size(); ++i) out.push_back(section(10.0 * i, 10.0 * (i + 1), energies[i], 0.0f, int(i)));
    return out;
}

// The sections are taken by value, so labelSections changes a copy; the result is each section's
// type in order, compared against the type constants as plain ints.
std::vector<int> labels(std::vector<Section> sections) {
    labelSections(sections);
    std::vector<int> out;
    for (const Section& s : sections) out.push_back(s.type);
    return out;
}

// With one section in its own cluster 0, the expected labels fix the order of the rules: a rising
// trend under 0.8 makes a build, 0.65 and up a chorus, 0.5 a verse and 0.3 a break.
TEST(SectionLabels, SingleSectionIsNeverIntroOrOutro) {
    struct Case {
        float energy, trend;
        int expected;
    };
    const Case cases[] = {
        {0.5f, 0.3f, BUILD},   // rising and below 0.8
        {0.9f, 0.3f, CHORUS},  // rising but too loud for a build; its cluster is itself
        {0.65f, 0.0f, CHORUS},
        {0.5f, 0.0f, VERSE},
        {0.3f, 0.0f, BREAK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.energy);
        // A single section over 0–100 s is both first and last, yet it is never labelled intro or
        // outro.
        EXPECT_EQ(labels({section(0, 100, c.energy, c.trend, 0)}), std::vector<int>{c.expected});
    }
}

// Each case sets up one rule in isolation; in sectionsOf cases every section is its own cluster,
// so the cluster energy equals the section energy.
TEST(SectionLabels, RulesInOrder) {
    struct Case {
        const char* what;
        std::vector<Section> sections;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"quiet ends", sectionsOf({0.3f, 0.6f, 0.3f}), {INTRO, VERSE, OUTRO}},
        {"first section is never a drop", sectionsOf({0.95f, 0.6f}), {CHORUS, VERSE}},
        {"quiet last section is an outro before any other rule",
         {section(0, 10, 0.6f, 0, 0), section(10, 20, 0.45f, 0.5f, 1)}, {VERSE, OUTRO}},
        // The loudest is 0.75, but a drop still needs 0.8; the chorus rule holds instead.
        {"drop floor", sectionsOf({0.5f, 0.75f, 0.6f}), {INTRO, CHORUS, VERSE}},
        {"drop right after a build without an energy step",
         {section(0, 10, 0.3f, 0, 0), section(10, 20, 0.78f, 0.3f, 1), section(20, 30, 0.82f, 0, 2)},
         {INTRO, BUILD, DROP}},
        {"no drop after a verse without an energy step",
         {section(0, 10, 0.3f, 0, 0), section(10, 20, 0.78f, 0.0f, 1), section(20, 30, 0.82f, 0, 2)},
         {INTRO, CHORUS, CHORUS}},
        // Section 1 is loud itself but its cluster (with the long quiet section 2) is not.
        {"chorus needs a loud cluster",
         {section(0, 10, 0.3f, 0, 0), section(10, 20, 0.7f, 0, 1), section(20, 50, 0.5f, 0, 1),
          section(50, 60, 0.9f, 0, 2), section(60, 70, 0.85f, 0, 2)},
         {INTRO, VERSE, VERSE, DROP, CHORUS}},
        {"quiet middle section", sectionsOf({0.6f, 0.3f, 0.6f}), {VERSE, BREAK, VERSE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(labels(c.sections), c.expected);
    }
}

// Six typed sections should become four: the two verses and the two breaks join, while the two
// choruses stay apart.
TEST(SectionMerging, NeighbouringVersesAndBreaksMergeOthersStay) {
    // One frame per second: energy 0.2 for the first 15 s, 0.8 after.
    constexpr double h = 1.0;
    std::vector<float> energy(40, 0.2f);
    for (size_t i = 15; i < energy.size(); ++i) energy[i] = 0.8f;

    std::vector<Section> sections = {section(0, 10, 0.2f, 0.0f, 0), section(10, 30, 0.5f, 0.0f, 1),
                                     section(30, 34, 0.8f, 0.0f, 2), section(34, 36, 0.8f, 0.0f, 3),
                                     section(36, 38, 0.3f, 0.0f, 4), section(38, 40, 0.3f, 0.0f, 5)};
    const int types[] = {VERSE, VERSE, CHORUS, CHORUS, BREAK, BREAK};
    for (size_t i = 0; i < sections.size(); ++i) sections[i].type = types[i];
    // The two verses get different high values and boundary flags, so the merged section shows
    // that energy and high are weighted by length and that cluster and flag come from the first:
    // (10·0.1 + 20·0.4) / 30 = 0.3.
    sections[0].high = 0.1f;
    sections[1].high = 0.4f;
    sections[0].noveltyBoundary = false;
    sections[1].noveltyBoundary = true;

    // The energy curve is passed so that the merged section's trend is measured again over its
    // full span rather than taken from its parts.
    const std::vector<Section> merged = mergeSections(sections, energy, h);
    ASSERT_EQ(merged.size(), 4u);
    const Section& verse = merged[0];
    EXPECT_EQ(verse.type, VERSE);
    EXPECT_EQ(verse.start, 0.0);
    EXPECT_EQ(verse.end, 30.0);
    EXPECT_FLOAT_EQ(verse.energy, (10 * 0.2f + 20 * 0.5f) / 30);
    EXPECT_FLOAT_EQ(verse.high, (10 * 0.1f + 20 * 0.4f) / 30);
    // Measured again over 0..30: frames 22..29 at 0.8 against frames 0..6 at 0.2.
    EXPECT_FLOAT_EQ(verse.energyTrend, 0.6f);
    EXPECT_EQ(verse.cluster, 0);
    EXPECT_FALSE(verse.noveltyBoundary);

    EXPECT_EQ(merged[1].type, CHORUS);
    EXPECT_EQ(merged[2].type, CHORUS);
    EXPECT_EQ(merged[3].type, BREAK);
    EXPECT_EQ(merged[3].start, 36.0);
    EXPECT_EQ(merged[3].end, 40.0);
    EXPECT_EQ(merged[3].cluster, 4);
}

// Boundaries at 0, 10 and 20 give two sections of 20 frames each at a 0.5 s hop. The novelty time
// 10.03 lies close to the boundary at 10, so only the second section's boundary counts as strong.
TEST(SectionMeasure, EnergyTrendHighAndStrongBoundaries) {
    constexpr double h = 0.5;
    std::vector<FrameFeatures> frames(40);
    std::vector<float> energy(40);
    for (size_t i = 0; i < frames.size(); ++i) {
        energy[i] = static_cast<float>(i) / 40.0f;
        frames[i].high = i < 20 ? 0.25f : 0.75f;
        for (float& b : frames[i].bands) b = i < 20 ? 0.0f : 1.0f;
    }
    std::vector<SectionBands> bands;
    // The bands output gets one entry per section, holding its mean band powers.
    const std::vector<Section> sections = measureSections({0.0, 10.0, 20.0}, {10.03}, frames, energy, h, bands);
    ASSERT_EQ(sections.size(), 2u);
    ASSERT_EQ(bands.size(), 2u);
    // Frames 0..19: mean index 9.5; last quarter frames 15..19, first quarter 0..4.
    EXPECT_FLOAT_EQ(sections[0].energy, 9.5f / 40);
    // The trend is the last quarter's mean minus the first quarter's: frames 15..19 average 17/40,
    // frames 0..4 average 2/40, giving 15/40.
    EXPECT_FLOAT_EQ(sections[0].energyTrend, 15.0f / 40);
    EXPECT_FLOAT_EQ(sections[0].high, 0.25f);
    EXPECT_FLOAT_EQ(sections[1].high, 0.75f);
    EXPECT_FLOAT_EQ(bands[0][3], 0.0f);
    EXPECT_FLOAT_EQ(bands[1][3], 1.0f);
    EXPECT_FALSE(sections[0].noveltyBoundary);
    EXPECT_TRUE(sections[1].noveltyBoundary);
    EXPECT_EQ(sections[1].type, VERSE);
    EXPECT_EQ(sections[1].end, 20.0);
}

// Sections 0 and 2 have the same bands and energy, so they share cluster 0. Section 4 has the same
// bands but a higher energy, so it gets a new cluster. Numbers are handed out in order of first
// appearance.
TEST(SectionClusters, RepeatsShareAClusterWhenAlikeAndAsLoud) {
    const auto flat = [](float v) {
        SectionBands b;
        b.fill(v);
        return b;
    };
    // A, B, A again, C, and A's sound at a clearly higher energy.
    std::vector<Section> sections = sectionsOf({0.5f, 0.5f, 0.5f, 0.5f, 0.8f});
    const std::vector<SectionBands> bands = {flat(0.2f), flat(0.8f), flat(0.2f), flat(0.5f), flat(0.2f)};
    assignRepeatClusters(sections, bands);
    std::vector<int> clusters;
    for (const Section& s : sections) clusters.push_back(s.cluster);
    EXPECT_EQ(clusters, (std::vector<int>{0, 1, 0, 2, 3}));

    // A lone section still gets cluster 0.
    std::vector<Section> one = sectionsOf({0.5f});
    assignRepeatClusters(one, {flat(0.3f)});
    EXPECT_EQ(one[0].cluster, 0);
}

// Only types 0..6 have names. Type 7, and -1 cast to the largest unsigned value, must both give an
// empty string and not read past the table.
TEST(SectionTypeName, NamesAndOutOfRange) {
    const char* names[] = {"INTRO", "VERSE", "BUILD", "CHORUS", "DROP", "BREAK", "OUTRO"};
    for (unsigned int t = 0; t < 7; ++t) EXPECT_STREQ(sectionTypeName(t), names[t]);
    EXPECT_STREQ(sectionTypeName(7), "");
    EXPECT_STREQ(sectionTypeName(static_cast<unsigned int>(-1)), "");
}

} // namespace
