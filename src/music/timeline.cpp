/*
 * Turns a song's labelled sections into a scene timeline and answers per-moment questions about
 * it. computeSceneTimeline makes one pass over the sections: it gives each a level, extends or
 * starts phases, adds pulse zones and tracks the loudest section for a fallback zone. phaseIndexAt
 * and pulseAmountAt read only the timeline, while sectionMoodAt and sectionIntensityAt look up the
 * section at t through sectionIndexAt.
 */
#include "music/timeline.h"

#include <algorithm>
#include <cmath>

#include "music/queries.h"

namespace {

float smoothstep(float x) {
    const float c = std::clamp(x, 0.0f, 1.0f);
    // 3c² - 2c³ after clamping to 0..1: 0.5 maps to 0.5.
    return c * c * (3.0f - 2.0f * c);
}

int sectionLevel(const Section& s) {
    // Energy of 0.85 makes a PEAK even in an INTRO, BREAK or OUTRO; a CHORUS or DROP needs only
    // 0.7.
    if (s.energy >= 0.85f || (s.energy >= 0.7f && (s.type == CHORUS || s.type == DROP))) return 2;
    if (s.type == INTRO || s.type == BREAK || s.type == OUTRO || s.energy < 0.45f) return 0;
    return 1;
}

} // namespace

SceneTimeline computeSceneTimeline(const SongAnalysis& analysis) {
    SceneTimeline timeline;
    const std::vector<Section>& sections = analysis.sections;
    // Eight beats, held within 3..6 s: 120 bpm gives 4 s, and 60 bpm gives 8, held to 6.
    const double zoneLength = std::clamp(480.0 / std::max(analysis.traits.bpm, 40.0f), 3.0, 6.0);
    int loudest = -1;

    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        const int level = sectionLevel(s);
        const bool isLong = s.end - s.start >= 8.0;

        // A section under 8 s, or one at the same level, extends the last phase; only the first
        // section starts a phase regardless.
        if (!timeline.phases.empty() && (!isLong || level == timeline.phases.back().level))
            timeline.phases.back().end = s.end;
        else
            timeline.phases.push_back({s.start, s.end, level, static_cast<int>(i), s.energy});

        // A long PEAK section becomes a zone over its whole span, with no spacing check.
        if (level == 2 && isLong) {
            timeline.zones.push_back({s.start, s.end});
        } else {
            const bool rising = s.type == CHORUS && i > 0 && s.energy - sections[i - 1].energy > 0.15f;
            const bool spaced = timeline.zones.empty() || s.start > timeline.zones.back().end + 30.0;
            // A DROP or a sharply rising CHORUS gets a zone of zoneLength at its start, but only
            // more than 30 s after the last zone ends.
            if ((s.type == DROP || rising) && spaced) timeline.zones.push_back({s.start, s.start + zoneLength});
        }

        // The first section is never the loudest; the strict comparison keeps the earliest on a
        // tie.
        if (i > 0 && (loudest < 0 || s.energy > sections[loudest].energy)) loudest = static_cast<int>(i);
    }

    // A song without drops or peaks still gets one zone, at its loudest section after the first.
    if (timeline.zones.empty() && sections.size() >= 2) {
        // At least two sections guarantee that loudest was set in the loop.
        const double start = sections[loudest].start;
        timeline.zones.push_back({start, start + zoneLength});
    }
    // Without sections a single MID phase spans the song, so phases is never empty.
    if (timeline.phases.empty()) timeline.phases.push_back({0.0, analysis.traits.duration, 1, 0, 0.5f});
    return timeline;
}

int phaseIndexAt(const SceneTimeline& timeline, double t) {
    int index = 0;
    for (size_t i = 0; i < timeline.phases.size(); ++i)
        if (timeline.phases[i].start <= t) index = static_cast<int>(i);
    return index;
}

float pulseAmountAt(const SceneTimeline& timeline, double t) {
    const float time = static_cast<float>(t);
    float amount = 0.0f;
    for (const PulseZone& zone : timeline.zones) {
        const float start = static_cast<float>(zone.start);
        const float end = static_cast<float>(zone.end);
        // Overlapping zones take the largest envelope, not the sum.
        if (!(time >= start - 1.0f && time <= end + 1.5f)) continue;
        const float rise = smoothstep((time - (start - 1.0f)) / 1.5f);
        const float fall = smoothstep((time - (end - 0.5f)) / 2.0f);
        amount = std::max(amount, rise * (1.0f - fall));
    }
    return amount;
}

SectionMood sectionMoodAt(const SongAnalysis& analysis, double t) {
    if (analysis.sections.empty()) return {0.8f, 0.85f, 0.9f, 0.95f};
    const Section& s = analysis.sections[sectionIndexAt(analysis, t)];
    // Section lengths are floored at 1 s; the progress is then held to 0..1, and a NaN gives 0.
    const double progress = (t - s.start) / std::max(s.end - s.start, 1.0);
    const float p = progress > 0.0 ? static_cast<float>(std::min(progress, 1.0)) : 0.0f;
    switch (s.type) {
    case INTRO: return {0.3f + 0.3f * p, 0.45f + 0.2f * p, 0.65f, 0.8f};
    case VERSE: return {0.7f, 0.8f, 0.9f, 0.95f};
    case BUILD: {
        // The 1.5 power eases the build in: halfway through, q is about 0.35 and density about
        // 0.76.
        const float q = std::pow(p, 1.5f);
        return {0.6f + 0.45f * q, 0.7f + 0.8f * q, 0.85f + 0.5f * q, 0.9f + 0.2f * q};
    }
    case CHORUS: return {1.0f, 1.2f, 1.25f, 1.1f};
    case DROP: return {1.1f, 1.45f, 1.45f, 1.15f};
    case BREAK: return {0.3f, 0.4f, 0.7f, 0.75f};
    case OUTRO: return {0.6f - 0.4f * p, 0.6f - 0.3f * p, 0.85f - 0.3f * p, 0.85f - 0.1f * p};
    default: return {0.8f, 0.85f, 0.9f, 0.95f};
    }
}

float sectionIntensityAt(const SongAnalysis& analysis, double t) {
    if (analysis.sections.empty()) return 0.8f;
    switch (analysis.sections[sectionIndexAt(analysis, t)].type) {
    case INTRO: return 0.5f;
    case VERSE: return 0.8f;
    case BUILD: return 1.0f;
    case CHORUS: return 1.2f;
    case DROP: return 1.3f;
    case BREAK: return 0.4f;
    case OUTRO: return 0.5f;
    default: return 0.8f;
    }
}

// 104 bpm sits halfway through the 80 to 128 ramp, giving 0.35 + 0.65 × 0.5 = 0.675.
float tempoFactor(float bpm) { return 0.35f + 0.65f * smoothstep((bpm - 80.0f) / 48.0f); }
