// Scene-level variants of a song's base scene (CALM, MID, PEAK) and the blend
// between two scenes during a transition.
#pragma once

#include "game/scene.h"

// Level 1 (MID) is the base unchanged; level 0 or below is calm, 2 or above is
// peak, whose extra strength follows amount (0..1). Fixed for a scene and level.
Scene sceneForLevel(const Scene& base, int level, float amount);

// Continuous values are blended; everything else is a's below t = 0.5 and b's
// from there on. shapeExponent is blended geometrically.
Scene lerpScenes(const Scene& a, const Scene& b, float t);
// The same blend written into out, whose strings keep their storage: a
// transition's frames then blend without touching the heap.
void lerpScenesInto(Scene& out, const Scene& a, const Scene& b, float t);
