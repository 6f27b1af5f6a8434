/*
 * Turns boundary times into labelled sections. analyzeSections finds the boundaries and measures
 * each span between two of them, then groups spans that sound alike into repeat clusters, gives
 * each a type from its energy and trend, and merges neighbouring VERSE or BREAK sections.
 * measureSections fills a vector of band means, one entry per section and in the same order, which
 * assignRepeatClusters reads. labelSections relies on the clusters, and mergeSections on the
 * types, so the steps run in that order.
 */
#include "music/sections.h"

#include <algorithm>
#include <cmath>

#include "music/analysis.h"
#include "music/boundaries.h"
#include "music/frame_range.h"
#include "music/series.h"

namespace {

// Reads values[r.first] up to values[r.end - 1], so r must lie inside values.
float meanOver(const std::vector<float>& values, FrameRange r) {
    float sum = 0.0f;
    for (size_t i = r.first; i < r.end; ++i) sum += values[i];
    return sum / static_cast<float>(r.end - r.first);
}

// Euclidean distance over the 16 band means plus the energy difference counted twice over: with
// equal bands and energies 0.7 and 0.5, the distance is 0.4.
float bandDistance(const Section& x, const SectionBands& xBands, const Section& y, const SectionBands& yBands) {
    float sum = 0.0f;
    for (size_t b = 0; b < xBands.size(); ++b) {
        const float d = xBands[b] - yBands[b];
        sum += d * d;
    }
    const float e = 2.0f * (x.energy - y.energy);
    return std::sqrt(sum + e * e);
}

// The duration-weighted mean of two sections' values.
float weightedMean(double d1, float x1, double d2, float x2) {
    return static_cast<float>((d1 * x1 + d2 * x2) / (d1 + d2));
}

} // namespace

const char* sectionTypeName(unsigned int type) {
    static constexpr const char* NAMES[7] = {"INTRO", "VERSE", "BUILD", "CHORUS", "DROP", "BREAK", "OUTRO"};
    // The parameter is unsigned, so a negative int passed in becomes a large value and also yields
    // "".
    return type < 7 ? NAMES[type] : "";
}

float energyTrend(const std::vector<float>& energy, double h, double start, double end) {
    if (energy.empty()) return 0.0f;
    const size_t count = energy.size();
    // Compares the last quarter of the span with the first, so a rising span gives a positive
    // value: for 0..40 s, it is the mean over 30..40 s minus the mean over 0..10 s.
    const FrameRange late = frameSpan(start + 0.75 * (end - start), end, h, count);
    const FrameRange early = frameSpan(start, start + 0.25 * (end - start), h, count);
    return meanOver(energy, late) - meanOver(energy, early);
}

std::vector<Section> measureSections(const std::vector<double>& boundaries, const std::vector<double>& strong,
                                     const std::vector<FrameFeatures>& frames, const std::vector<float>& energy,
                                     double h, std::vector<SectionBands>& bands) {
    std::vector<Section> sections;
    bands.clear();
    // On a length mismatch both outputs stay empty, so sections and bands stay the same length.
    if (frames.empty() || energy.size() != frames.size()) return sections;
    // n boundary times give n - 1 sections; fewer than two give none.
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
        Section section;
        section.start = boundaries[i];
        section.end = boundaries[i + 1];
        const FrameRange r = frameSpan(section.start, section.end, h, frames.size());
        section.energy = meanOver(energy, r);
        section.energyTrend = energyTrend(energy, h, section.start, section.end);

        const float count = static_cast<float>(r.end - r.first);
        float high = 0.0f;
        SectionBands sums{};
        for (size_t f = r.first; f < r.end; ++f) {
            high += frames[f].high;
            for (size_t b = 0; b < sums.size(); ++b) sums[b] += frames[f].bands[b];
        }
        section.high = high / count;
        for (float& b : sums) b /= count;
        bands.push_back(sums);

        // The start counts as a novelty boundary when it is within 50 ms of any strong boundary
        // time.
        for (double t : strong) section.noveltyBoundary = section.noveltyBoundary || std::fabs(t - section.start) < 0.05;
        sections.push_back(section);
    }
    return sections;
}

void assignRepeatClusters(std::vector<Section>& sections, const std::vector<SectionBands>& bands) {
    const size_t count = sections.size();
    std::vector<float> distances;
    for (size_t i = 0; i < count; ++i)
        for (size_t j = i + 1; j < count; ++j) distances.push_back(bandDistance(sections[i], bands[i], sections[j], bands[j]));
    // The threshold is 0.6 of the median pairwise distance, so it scales with how varied the song
    // is: a median of 1.0 gives 0.6. With one section there are no pairs and the threshold is 0.
    const float threshold = distances.empty() ? 0.0f : 0.6f * quantile(distances, 0.5f);

    std::vector<size_t> representatives;
    for (size_t i = 0; i < count; ++i) {
        int cluster = -1;
        // Only each cluster's first member is compared, and the first match in cluster order wins.
        for (size_t r = 0; r < representatives.size() && cluster < 0; ++r) {
            const size_t rep = representatives[r];
            if (bandDistance(sections[i], bands[i], sections[rep], bands[rep]) < threshold &&
                std::fabs(sections[i].energy - sections[rep].energy) < 0.2f)
                cluster = static_cast<int>(r);
        }
        if (cluster < 0) {
            // A new cluster takes the next number, so clusters are numbered 0, 1, 2… by first
            // appearance.
            cluster = static_cast<int>(representatives.size());
            representatives.push_back(i);
        }
        sections[i].cluster = cluster;
    }
}

void labelSections(std::vector<Section>& sections) {
    const size_t count = sections.size();
    if (count == 0) return;

    // Duration-weighted energy per repeat cluster.
    int clusters = 0;
    // The cluster count is the highest cluster number plus one.
    for (const Section& s : sections) clusters = std::max(clusters, s.cluster + 1);
    std::vector<double> weighted(clusters, 0.0), lengths(clusters, 0.0);
    for (const Section& s : sections) {
        if (s.cluster < 0) continue;
        weighted[s.cluster] += s.energy * (s.end - s.start);
        lengths[s.cluster] += s.end - s.start;
    }
    std::vector<double> clusterEnergy(clusters, 0.0);
    double loudestCluster = 0.0;
    for (int c = 0; c < clusters; ++c) {
        // The length floor keeps a cluster with no members at energy 0 rather than dividing by
        // zero.
        clusterEnergy[c] = weighted[c] / std::max(lengths[c], 1e-6);
        loudestCluster = std::max(loudestCluster, clusterEnergy[c]);
    }
    // A chorus cluster must be within 0.1 of the loudest cluster's duration-weighted energy.
    const double top = loudestCluster - 0.1;
    float maxEnergy = 0.0f;
    for (const Section& s : sections) maxEnergy = std::max(maxEnergy, s.energy);
    // A drop must come within 0.15 of the loudest section, but never below 0.8: a maximum of 0.9
    // gives 0.8, and a maximum of 1.0 gives 0.85.
    const float dropEnergy = std::max(maxEnergy - 0.15f, 0.8f);

    const auto chorus = [&](const Section& s) {
        const double ce = s.cluster >= 0 ? clusterEnergy[s.cluster] : 0.0;
        return ce >= top && ce >= 0.65f && s.energy >= 0.65f;
    };
    // A build rises by more than 0.22 across the section while staying under 0.8.
    const auto building = [](const Section& s) { return s.energyTrend > 0.22f && s.energy < 0.8f; };

    Section& first = sections[0];
    // A lone section is never an INTRO; it falls through to the later tests instead.
    if (count != 1 && first.energy < 0.55f) first.type = INTRO;
    else if (building(first)) first.type = BUILD;
    else if (chorus(first)) first.type = CHORUS;
    else if (first.energy >= 0.4f) first.type = VERSE;
    else first.type = BREAK;

    for (size_t i = 1; i < count; ++i) {
        Section& s = sections[i];
        const Section& previous = sections[i - 1];
        // Sections are labelled in order, so previous.type is already final when the DROP test
        // reads it. A quiet last section is an OUTRO before any other test.
        if (i == count - 1 && s.energy < 0.5f) s.type = OUTRO;
        else if (building(s)) s.type = BUILD;
        else if (s.energy >= dropEnergy && (s.energy - previous.energy >= 0.08f || previous.type == BUILD)) s.type = DROP;
        else if (chorus(s)) s.type = CHORUS;
        else if (s.energy >= 0.4f) s.type = VERSE;
        else s.type = BREAK;
    }
}

// Each section is compared with the last merged section, so a run of three VERSE sections
// collapses into one. The merged section keeps the first section's cluster and novelty flag.
std::vector<Section> mergeSections(const std::vector<Section>& sections, const std::vector<float>& energy, double h) {
    std::vector<Section> merged;
    for (const Section& s : sections) {
        if (!merged.empty() && s.type == merged.back().type && (s.type == VERSE || s.type == BREAK)) {
            Section& kept = merged.back();
            const double d1 = kept.end - kept.start;
            const double d2 = s.end - s.start;
            // Duration-weighted: 10 s at 0.5 and 30 s at 0.7 merge to 0.65.
            kept.energy = weightedMean(d1, kept.energy, d2, s.energy);
            kept.high = weightedMean(d1, kept.high, d2, s.high);
            kept.end = s.end;
            // The trend compares quarters of the whole new span, so it cannot be built from the
            // two parts and is measured again.
            kept.energyTrend = energyTrend(energy, h, kept.start, kept.end);
        } else {
            merged.push_back(s);
        }
    }
    return merged;
}

void analyzeSections(SongAnalysis& analysis) {
    // Without frames the analysis is left untouched, including its old sections and section
    // starts.
    if (analysis.frames.empty()) return;
    const SectionBoundaries boundaries = findSectionBoundaries(analysis);
    analysis.downbeatPhase = boundaries.downbeatPhase;

    std::vector<SectionBands> bands;
    std::vector<Section> sections = measureSections(boundaries.times, boundaries.strong, analysis.frames,
                                                    analysis.energy, analysis.hopSeconds, bands);
    assignRepeatClusters(sections, bands);
    labelSections(sections);
    analysis.sections = mergeSections(sections, analysis.energy, analysis.hopSeconds);

    // The starts are rebuilt from the merged sections, so they line up with analysis.sections.
    analysis.traits.sectionStarts.clear();
    for (const Section& s : analysis.sections) analysis.traits.sectionStarts.push_back(s.start);
}
