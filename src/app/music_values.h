// The music values the game hands the renderer every frame: the song moment
// turned into smoothed spectrum and loudness, energy, a beat accent, the
// section mood, an overall intensity and a kick.
#pragma once

#include "music/analysis.h"
#include "music/timeline.h"
#include "renderer/music_levels.h"

// One frame's update with a song current: the values lag songClock by 30 ms;
// level is the game's level minus 1 (0..19); ended says the song has played
// to its end. pulseLevel is the smoothed accent kept between frames.
void updateMusicLevels(MusicLevels& levels, float& pulseLevel, const SongAnalysis& analysis,
                       const SceneTimeline& timeline, float bpm, int level, double songClock, float dt,
                       bool ended);

// Before the first song: low energy and no beat; the other slots keep their values.
void restMusicLevels(MusicLevels& levels);
