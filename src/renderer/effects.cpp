// Effects of game events: bursts, lock effects, line clears, the level-up
// burst and the slow-motion switch. For now the events change nothing on screen.
#include "game/game.h"
#include "renderer/renderer.h"

void Renderer::onGameEvent(const GameEvent&) {}

void Renderer::levelUpBurst() {}

void Renderer::setSlowMotion(bool) {}
