// The viewer's stand-in for a song: a 120 bpm clock, the chosen section and
// scene level turned into music values, and the board the computer plays to it.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/autoplay.h"
#include "music/sections.h"
#include "music/timeline.h"
#include "viewer/viewer.h"

namespace {

// 120 beats a minute is 2 beats a second.
constexpr double BEATS_PER_SECOND = 120.0 / 60.0;
constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
// The game's tempo term of intensity, and its tail term, at 120 bpm.
constexpr float INTENSITY_TEMPO = 0.8722014f;
constexpr float TAIL_TEMPO = 0.8017492f;

struct SectionFeel {
    float gravity;  // rows per beat
    float mood[4];  // density, motion, brightness, saturation
};

// By SectionType: INTRO, VERSE, BUILD, CHORUS, DROP, BREAK, OUTRO.
constexpr SectionFeel SECTION_FEEL[7] = {
    {0.5f, {0.45f, 0.55f, 0.65f, 0.80f}}, {0.8f, {0.70f, 0.80f, 0.90f, 0.95f}},
    {1.0f, {0.73f, 0.98f, 1.00f, 0.97f}}, {1.2f, {1.00f, 1.20f, 1.25f, 1.10f}},
    {1.3f, {1.10f, 1.45f, 1.45f, 1.15f}}, {0.4f, {0.30f, 0.40f, 0.70f, 0.75f}},
    {0.5f, {0.40f, 0.45f, 0.70f, 0.80f}},
};

constexpr float ENERGY_BY_LEVEL[3] = {0.25f, 0.55f, 0.9f};

// An out-of-range section uses the nearest end of the table: -1 gives INTRO, 9 gives OUTRO.
const SectionFeel& feelOf(int section) {
    return SECTION_FEEL[std::clamp(section, 0, 6)];
}

float approach(float x, float target, float factor) {
    return target + (x - target) * factor;
}

} // namespace

void ViewerState::gameStep(float dt) {
    if (game.gameOver) {
        restartTimer += dt;
        if (restartTimer > 3.0f) {
            game.restart();
            restartTimer = 0.0f;
        }
        return;
    }
    // Slow motion starts by itself once the meter is full, with no player input.
    if (!game.slowMotion && game.slowMeter >= SLOW_METER_FULL) game.startSlowMotion();

    if (!game.pieceActive) {
        autoplayPlanned = false;
    } else {
        bool act = true;
        // A placement is planned once per piece; if none is found, act stays false and planning is
        // tried again next frame.
        if (!autoplayPlanned) {
            autoplayPlanned = findBestPlacement(game, autoplayRotation, autoplayColumn);
            autoplayTimer = 0.45f;
            act = autoplayPlanned;
        }
        if (act) {
            autoplayTimer -= dt;
            // One move per 0.13 s, in order: rotate until the rotation matches, then step one
            // column toward the target, then soft-drop every 0.035 s, and hard-drop once soft drop
            // fails. A refused rotation or move drops the plan so it is recomputed.
            if (autoplayTimer <= 0.0f) {
                autoplayTimer = 0.13f;
                if (game.piece.rotation != autoplayRotation) {
                    if (!game.rotatePiece(1)) autoplayPlanned = false;
                } else if (game.piece.x != autoplayColumn) {
                    if (!game.movePiece(game.piece.x < autoplayColumn ? 1 : -1)) autoplayPlanned = false;
                } else if (game.softDrop()) {
                    autoplayTimer = 0.035f;
                } else {
                    game.hardDrop();
                    autoplayPlanned = false;
                }
            }
        }
    }

    // Gravity in rows per beat times 2 beats per second: CHORUS gives 2.4 rows/s, or 0.04 per
    // frame at 1/60 s. The while loop runs several steps after a long frame.
    gravityAcc += dt * static_cast<float>(BEATS_PER_SECOND) * feelOf(section).gravity;
    while (gravityAcc >= 1.0f) {
        game.gravityStep();
        gravityAcc -= 1.0f;
    }
}

void ViewerState::simulateMusic(float dt) {
    using namespace music_slot;
    const double b = clock * BEATS_PER_SECOND;
    const bool lively = level >= 1;
    const bool peak = level >= 2;

    const float target = ENERGY_BY_LEVEL[std::clamp(level, 0, 2)];
    levels[ENERGY] = approach(levels[ENERGY], target, std::exp(-0.5f * dt));
    // The energy part runs from 0.45 at energy 0 to 1.0 at energy 1 before the tempo factor, and
    // the result is clamped to 0..1.
    const float intensityTarget = std::clamp((0.45f + 0.55f * levels[ENERGY]) * INTENSITY_TEMPO, 0.0f, 1.0f);

    float pulse = beatPulse;
    // A pulse starts only when a whole beat is crossed, and only at level 1 or above; at level 0
    // the pulse and the kick decay to 0.
    if (lively && std::floor(b) != std::floor(lastBeat)) pulse = 1.0f;

    const float frac = static_cast<float>(b - std::floor(b));
    // Period of 8 beats: 1 at its start and -1 at beat 4, so the first accent term goes from 0 up
    // to 0.25 halfway.
    const float barWave = std::cos(TWO_PI * static_cast<float>(std::fmod(b / 8.0, 1.0)));
    // 1 on each beat and 0 halfway between beats.
    const float beatWave = 0.5f + 0.5f * std::cos(TWO_PI * frac);

    const SectionFeel& feel = feelOf(section);
    const float moodFactor = std::exp(-dt);
    for (int k = 0; k < 4; ++k) levels[MOOD_DENSITY + k] = approach(levels[MOOD_DENSITY + k], feel.mood[k], moodFactor);
    levels[INTENSITY] = approach(levels[INTENSITY], intensityTarget, std::exp(-dt));
    const float intensity = levels[INTENSITY];

    // Stored after the beat check, so the next frame compares against this frame's beat.
    lastBeat = b;
    beatPulse = pulse * std::exp(-4.0f * dt);
    levels[KICK] = (peak ? 0.8f : 0.4f) * beatPulse * intensity;

    // Only the peak level in CHORUS or DROP adds the driving accent term.
    const float drive = peak && (section == CHORUS || section == DROP) ? 1.0f : 0.0f;
    levels[ACCENT] = 0.25f * (0.5f - 0.5f * barWave) +
                     drive * tempoFactor(120.0f) * beatWave * beatWave * (0.4f + 0.6f * beatPulse) +
                     beatWave * beatWave * beatWave * intensity * (lively ? 0.5f : 0.15f) * TAIL_TEMPO;

    const float t = static_cast<float>(clock);
    const float base = 0.2f + 0.4f * levels[ENERGY];
    const float bandFactor = std::exp(-1.2f * dt);
    for (int i = 0; i < SPECTRUM_BANDS; ++i) {
        const float fi = static_cast<float>(i);
        const float kick = i < 4 ? 0.3f * levels[KICK] : 0.0f;
        const float bandTarget =
            std::clamp(base * (1.0f - 0.3f * fi / 16.0f) + 0.12f * std::sin(t * (0.5f + 0.13f * fi) + 1.7f * fi) + kick,
                       0.0f, 1.0f);
        levels[SPECTRUM + i] = approach(levels[SPECTRUM + i], bandTarget, bandFactor);
    }
    // Both ends are included: mean(0, 3) averages four bands.
    const auto mean = [this](int from, int to) {
        float sum = 0.0f;
        for (int i = from; i <= to; ++i) sum += levels[SPECTRUM + i];
        return sum / static_cast<float>(to - from + 1);
    };
    levels[BASS] = mean(0, 3);
    levels[MID] = mean(4, 9);
    levels[HIGH] = mean(10, 15);
    levels[LOUD] = mean(0, 15);
}
