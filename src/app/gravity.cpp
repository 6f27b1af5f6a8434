// Gravity that follows the music, and the computer player.
#include "app/gravity.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "game/autoplay.h"
#include "music/queries.h"
#include "music/timeline.h"

namespace {

constexpr float FOLD_LOW = 65.0f;   // folded tempi lie in 65..130 bpm
constexpr float FOLD_HIGH = 130.0f;
constexpr float MAX_ROWS_PER_SECOND = 28.0f;
constexpr double MAX_BEAT_JUMP = 8.0;  // a longer step is a seek, not play
constexpr int MAX_ROWS_PER_FRAME = 4;
constexpr double MAX_CARRIED_ROWS = 1.0;
constexpr float INTENSITY_LOOKAHEAD = 0.25f;  // seconds: the piece feels a section as it arrives
constexpr float CALM_START = 20.0f;           // seconds of play before intense sections speed up

// Autoplay pacing, in seconds; clip mode goes slower so that a viewer can follow.
constexpr float THINK_PAUSE = 0.25f;
constexpr float CLIP_THINK_PAUSE = 0.45f;
constexpr float STEP_PAUSE = 0.07f;
constexpr float CLIP_STEP_PAUSE = 0.13f;
constexpr float CLIP_SOFT_DROP_PAUSE = 0.035f;

// A tempo the folding can work with: a broken one counts as 120 bpm.
float usableBpm(float bpm) { return std::isfinite(bpm) && bpm > 0.0f ? bpm : 120.0f; }

// 0 at level 1, 1 at level 20 (20 lines a level).
float levelFraction(int lines) { return static_cast<float>(std::min(lines / 20, 19)) / 19.0f; }

} // namespace

float tempoFold(float bpm) {
    bpm = usableBpm(bpm);
    float m = 1.0f;
    while (bpm * m > FOLD_HIGH) m *= 0.5f;
    while (bpm * m < FOLD_LOW) m *= 2.0f;
    return m;
}

void App::applyGravity(double songTime, float dt) {
    const float lf = levelFraction(game.lines);
    const float target = game.slowMotion ? 0.25f : 1.0f;
    slowFactor = target + (slowFactor - target) * std::exp(-3.0f * dt);
    if (slowFactor > 0.999f) slowFactor = 1.0f;

    if (currentTrack && !songEnded()) {
        const SongAnalysis& analysis = currentTrack->analysis;
        const float bpm = usableBpm(analysis.traits.bpm);
        const float m = tempoFold(bpm);
        const float folded = bpm * m;

        float v = sectionIntensityAt(analysis, songTime + INTENSITY_LOOKAHEAD);
        if (playTime < CALM_START) v = std::min(v, 1.0f);
        if (musicSpeed >= 0.0f) v = v + (musicSpeed - v) * std::exp(-4.0f * dt);
        musicSpeed = v;

        const float rowsPerBeat = std::min((1.0f + 9.0f * lf) * v, MAX_ROWS_PER_SECOND / (folded / 60.0f));

        // Rows owed follow the beat position, so they stay in step with the song
        // whatever the frame rate; a seek or a jump starts afresh.
        const double b = beatPositionAt(analysis, songTime);
        double carried = gravityRows;
        double beats = 0.0;
        if (lastBeatPos >= 0.0 && b >= lastBeatPos && b - lastBeatPos <= MAX_BEAT_JUMP)
            beats = (b - lastBeatPos) * std::min(slowFactor, 1.0f);
        else
            carried = 0.0;
        lastBeatPos = b;

        gravityRows = carried + beats * m * rowsPerBeat;
        // Written so that a NaN owes nothing.
        const int n = gravityRows >= MAX_ROWS_PER_FRAME ? MAX_ROWS_PER_FRAME
                      : gravityRows >= 1.0             ? static_cast<int>(gravityRows)
                                                       : 0;
        for (int k = 0; k < n; ++k) game.gravityStep();
        const double left = gravityRows - n;
        gravityRows = left > 0.0 ? std::min(left, MAX_CARRIED_ROWS) : 0.0;
        return;
    }

    // Without music the piece falls on a timer: every 0.9 s at level 1, 0.495 s at level 20.
    gravityTimer += dt * slowFactor;
    if (gravityTimer > 0.9f * (1.0f - 0.45f * lf)) {
        gravityTimer = 0.0f;
        game.gravityStep();
    }
}

void App::autoplayStep(float dt) {
    if (!game.slowMotion && !game.gameOver && game.slowMeter >= SLOW_METER_FULL) game.startSlowMotion();

    if (!game.pieceActive) {
        autoplayPlanned = false;
        return;
    }

    const bool clip = options.clipMode();
    if (!autoplayPlanned) {
        // One search per piece, then a pause as if the computer were thinking.
        autoplayPlanned = findBestPlacement(game, autoplayRotation, autoplayColumn);
        autoplayTimer = clip ? CLIP_THINK_PAUSE : THINK_PAUSE;
        if (!autoplayPlanned) return;
    }

    autoplayTimer -= dt;
    if (autoplayTimer > 0.0f) return;
    autoplayTimer = clip ? CLIP_STEP_PAUSE : STEP_PAUSE;

    bool stepped = true;
    if (game.piece.rotation != autoplayRotation) {
        stepped = game.rotatePiece(1);
    } else if (game.piece.x < autoplayColumn) {
        stepped = game.movePiece(1);
    } else if (game.piece.x > autoplayColumn) {
        stepped = game.movePiece(-1);
    } else if (clip && game.softDrop()) {
        autoplayTimer = CLIP_SOFT_DROP_PAUSE;
    } else {
        game.hardDrop();
        autoplayPlanned = false;
    }
    // The board is not what the plan expected: plan again next frame.
    if (!stepped) autoplayPlanned = false;
}
