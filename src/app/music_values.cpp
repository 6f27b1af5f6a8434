#include "app/music_values.h"

#include <algorithm>
#include <cmath>

#include "music/queries.h"

namespace {

constexpr double LAG = 0.03;        // seconds the values trail the song clock
constexpr double MOOD_LEAD = 1.2;   // seconds the mood looks ahead of the values
constexpr float TWO_PI = 6.28318530718f;

// Exponential approach of x towards target at `rate` per second.
float smooth(float x, float target, float rate, float dt) { return target + (x - target) * std::exp(-rate * dt); }

// Fast rise towards a higher target, slow fall towards a lower one.
float attackRelease(float x, float target, float attack, float release, float dt) {
    return smooth(x, target, target > x ? attack : release, dt);
}

float smoothstep(float x) {
    const float c = std::clamp(x, 0.0f, 1.0f);
    return c * c * (3.0f - 2.0f * c);
}

// 0 CALM, 1 MID, 2 PEAK; a timeline without phases counts as one MID stretch.
int phaseLevelAt(const SceneTimeline& timeline, double t) {
    if (timeline.phases.empty()) return 1;
    return timeline.phases[static_cast<size_t>(phaseIndexAt(timeline, t))].level;
}

} // namespace

void updateMusicLevels(MusicLevels& levels, float& pulseLevel, const SongAnalysis& analysis,
                       const SceneTimeline& timeline, float bpm, int level, double songClock, float dt,
                       bool ended) {
    using namespace music_slot;
    const double t = songClock - LAG;

    const FrameFeatures f = frameAt(analysis, t);
    for (int b = 0; b < SPECTRUM_BANDS; ++b) levels[SPECTRUM + b] = smooth(levels[SPECTRUM + b], f.bands[b], 1.2f, dt);
    levels[BASS] = smooth(levels[BASS], f.bass, 1.2f, dt);
    levels[MID] = smooth(levels[MID], f.mid, 1.2f, dt);
    levels[HIGH] = smooth(levels[HIGH], f.high, 1.2f, dt);
    levels[LOUD] = smooth(levels[LOUD], f.loud, 1.2f, dt);

    levels[ENERGY] = smooth(levels[ENERGY], energyAt(analysis, t), 0.5f, dt);

    // The bar wave rises over eight beats; the beat wave peaks on every beat.
    const double b = beatPositionAt(analysis, t);
    const float beat = static_cast<float>(b - std::floor(b));
    const float barWave = 0.5f - 0.5f * std::cos(TWO_PI * static_cast<float>(std::fmod(b / 8.0, 1.0)));
    const float beatWave = 0.5f + 0.5f * std::cos(TWO_PI * beat);

    const float tf = tempoFactor(bpm);
    const float pulse = pulseAmountAt(timeline, t);
    const bool lively = phaseLevelAt(timeline, t) >= 1;

    const float zonePulse = tf * pulse * beatWave * beatWave * (0.4f + 0.6f * std::max(f.bass, f.onset));

    const float levelBoost = 1.0f + 0.25f * static_cast<float>(level) / 19.0f;
    const float intensity = std::clamp(levelBoost * (0.45f + 0.55f * levels[ENERGY]) *
                                           (0.3f + 0.7f * smoothstep((bpm - 80.0f) / 55.0f)),
                                       0.0f, 1.0f);
    levels[INTENSITY] = smooth(levels[INTENSITY], intensity, 1.0f, dt);

    const float tail = (0.5f + 0.5f * f.bass) * beatWave * beatWave * beatWave * smoothstep((bpm - 95.0f) / 35.0f) *
                       (lively ? 0.5f : 0.15f) * levels[INTENSITY];

    // Strong onsets at a quick tempo accent the beat, most inside pulse zones.
    const float accent = smoothstep((f.onset - 0.45f) / 0.45f) * smoothstep((bpm - 92.0f) / 28.0f) *
                         std::max(pulse, lively ? 0.5f * levels[INTENSITY] : 0.0f);
    pulseLevel = attackRelease(pulseLevel, accent, 30.0f, 3.0f, dt);

    levels[ACCENT] = 0.7f * pulseLevel + 0.25f * barWave + zonePulse + tail;

    const float kick = (0.4f + 0.6f * f.bass) * smoothstep((f.onset - 0.45f) / 0.4f) * levels[INTENSITY];
    levels[KICK] = attackRelease(levels[KICK], kick, 30.0f, 4.0f, dt);

    // Looking ahead lets the mood already be on its way when a section begins.
    const SectionMood mood = sectionMoodAt(analysis, t + MOOD_LEAD);
    levels[MOOD_DENSITY] = smooth(levels[MOOD_DENSITY], mood.density, 1.0f, dt);
    levels[MOOD_MOTION] = smooth(levels[MOOD_MOTION], mood.motion, 1.0f, dt);
    levels[MOOD_BRIGHTNESS] = smooth(levels[MOOD_BRIGHTNESS], mood.brightness, 1.0f, dt);
    levels[MOOD_SATURATION] = smooth(levels[MOOD_SATURATION], mood.saturation, 1.0f, dt);

    if (ended) {
        levels[ACCENT] = 0.0f;
        levels[ENERGY] = smooth(levels[ENERGY], 0.2f, 0.5f, dt);
    }
}

void restMusicLevels(MusicLevels& levels) {
    levels[music_slot::ENERGY] = 0.2f;
    levels[music_slot::ACCENT] = 0.0f;
}
