// Gravity that follows the beat, and the computer player's pacing. The App
// methods live in gravity.cpp; these are their pure parts.
#pragma once

// The factor m that folds a tempo into 65..130 bpm (a 170 bpm song counts as
// 85, a 50 bpm one as 100); a tempo that is not finite and positive counts as 120.
float tempoFold(float bpm);
