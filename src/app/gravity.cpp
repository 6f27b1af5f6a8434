// Gravity that follows the music, and the computer player.
#include <algorithm>
#include <cmath>

#include "app/app.h"

void App::applyGravity(double, float dt) {
    const float lf = static_cast<float>(std::min(game.lines / 20, 19)) / 19.0f;
    const float target = game.slowMotion ? 0.25f : 1.0f;
    slowFactor = target + (slowFactor - target) * std::exp(-3.0f * dt);
    if (slowFactor > 0.999f) slowFactor = 1.0f;

    // Without music the piece falls on a timer: every 0.9 s at level 1, 0.495 s at level 20.
    gravityTimer += dt * slowFactor;
    if (gravityTimer > 0.9f * (1.0f - 0.45f * lf)) {
        gravityTimer = 0.0f;
        game.gravityStep();
    }
}

void App::autoplayStep(float) {}
