// The capture modes: screenshots of different scenes, one per phase of the
// first song, a review shot with its JSON line, and a video clip around the
// first drop piped to ffmpeg. Their pure parts are free functions here; the
// steps that drive the App are App members (capture.cpp).
#pragma once

#include <string>

#include "app/options.h"
#include "game/game.h"
#include "music/timeline.h"

// The encoder's command line: raw RGB frames of width x height at 60 per
// second on standard input, the song's audio from `audioStart` for `length`
// seconds, H.264 and AAC into `out`; every path quoted for the shell, the song
// and `out` as "file:" names, `outputOptions` (clipOutputOptions) before `out`.
std::string clipCommand(const std::string& encoder, int width, int height, double audioStart, double length,
                        const std::string& song, const std::string& out, const std::string& outputOptions = "");

// Whether a clip can be written under `name`: its extension, in any letter
// case, names a format in which ffmpeg writes one file holding H.264 video
// with AAC sound (.mp4, .mov, .mkv, .ts, .m2ts, .3gp, .avi, .flv, .nut, .wmv
// and others), or it has none (an MP4). Otherwise false, with a line on
// standard error naming the ones that work.
bool clipFormatKnown(const std::string& name);

// What ffmpeg cannot tell from the name it writes: the format, taken from the
// name the clip was asked for (MP4 when that has none either) when the written
// name does not end as it does (/dev/stdout is written through
// /proc/PID/fd/N); and an MP4 or QuickTime clip (3GP, F4V and the others of
// that family too) into a pipe or device, where ffmpeg cannot go back to
// write its index, is fragmented.
std::string clipOutputOptions(const std::string& asked, const std::string& written, bool seekable);

// True when the file's top-level MP4 boxes run whole to its end and include
// the index ("moov"), without which no player can read it.
bool isCompleteMp4(const std::string& path);

// A capture run's check at start-up that its output (the clip, the first shot
// of the prefix, the review shot) can be written, as the writer would answer
// (replacementProblem): otherwise false, with the reason on standard error in
// the words of the failed write's line, naming the temporary folder when a
// clip written in place could not go through it.
bool captureOutputsWritable(const Options& options);

// The clip's encoder: ORVALIS_FFMPEG when it is set, else ffmpeg on the
// search path; "" when there is none that can be run, said on standard error.
std::string findClipEncoder();

// Capture modes step the game by exactly this much per frame.
constexpr float CAPTURE_STEP = 1.0f / 60.0f;

// The song time in which the scene shows phase i's level whole: from the end
// of the transition into it (the phase's start for the first phase, whose
// scene is set at once) to the start of the switch out of it (the song's end
// for the last phase).
struct ShownSpan {
    double from = 0.0;
    double until = 0.0;
};
ShownSpan phaseShownSpan(const SceneTimeline& timeline, size_t i, double duration);

// The review moment: the phase (of the wanted level, any when none has it)
// and the song time of the shot, drawn from the run seed. The time lies where
// the scene shows the phase's level whole, so that the picture and the line
// agree; a phase too short for such a moment is not chosen while another is.
struct ReviewMoment {
    int phase = 0;
    double time = 0.0;
};
ReviewMoment chooseReviewMoment(uint64_t runSeed, int reviewLevel, const SceneTimeline& timeline,
                                double duration);

// The four-row clear shown by a forced clear effect: rows 18 to 21, 1200 points.
GameEvent madeUpFourRowClear();

// The phases as the review line gives them: "L1@0 L2@31 ...".
std::string phaseLevelsText(const SceneTimeline& timeline);
