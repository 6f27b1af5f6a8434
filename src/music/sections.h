// The song's sections: the record the analysis makes for each stretch of a song,
// the names of their types, and the steps that measure, cluster, label and merge
// them.
#pragma once

#include <array>
#include <vector>

struct FrameFeatures;
struct SongAnalysis;

// The type of a section (INTRO to OUTRO), stored as an int in `Section::type`.
enum SectionType : int {
    INTRO = 0,
    VERSE = 1,
    BUILD = 2,
    CHORUS = 3,
    DROP = 4,
    BREAK = 5,
    OUTRO = 6,
};

struct Section {
    double start = 0.0;            // seconds
    double end = 0.0;              // seconds: the next section's start, or the song's duration
    int type = VERSE;              // a SectionType
    int cluster = 0;               // repeat cluster, numbered in order of first appearance
    float energy = 0.0f;           // mean of the energy curve over the section
    float energyTrend = 0.0f;      // mean energy of the last quarter minus that of the first
    float high = 0.0f;             // mean of the frames' high band level
    bool noveltyBoundary = false;  // the start lies on a strong boundary
};

// "INTRO" .. "OUTRO" for 0..6, "" for any other value.
const char* sectionTypeName(unsigned int type);

// The mean of each of the 16 band levels over a section, for the repeat clusters.
using SectionBands = std::array<float, 16>;

// One section per consecutive pair of boundary times, measured: energy, trend,
// high, the strong-boundary flag; type VERSE and cluster 0. bands receives each
// section's band means.
std::vector<Section> measureSections(const std::vector<double>& boundaries, const std::vector<double>& strong,
                                     const std::vector<FrameFeatures>& frames, const std::vector<float>& energy,
                                     double hopSeconds, std::vector<SectionBands>& bands);

// Mean energy of the span's last quarter minus that of its first quarter.
float energyTrend(const std::vector<float>& energy, double hopSeconds, double start, double end);

// Numbers the sections' repeat clusters in order of first appearance: a section
// joins the first earlier representative that sounds alike and is about as loud.
void assignRepeatClusters(std::vector<Section>& sections, const std::vector<SectionBands>& bands);

// Gives each section its type from its energy, trend, cluster and neighbour.
void labelSections(std::vector<Section>& sections);

// Merges neighbouring VERSE sections and neighbouring BREAK sections; the merged
// trend is measured again on the energy curve.
std::vector<Section> mergeSections(const std::vector<Section>& sections, const std::vector<float>& energy,
                                   double hopSeconds);

// The sections step of the analysis over its frames, energy curve, beats and
// traits: finds the boundaries (revising downbeatPhase), builds, clusters, labels
// and merges the sections and records their starts in the traits.
void analyzeSections(SongAnalysis& analysis);
