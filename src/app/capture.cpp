#include "app/capture.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/switching.h"
#include "game/random.h"
#include "system/whole_file.h"
#include "music/ascii_title.h"
#include "music/json_quote.h"
#include "system/platform.h"
#include "music/queries.h"
#include "music/sections.h"
#include "system/standard_output.h"
#include "system/stop_signals.h"

namespace {

constexpr double LEAD_IN = 12.0;           // seconds of play before each shot and before a clip
constexpr float REVIEW_FILL_AT = 10.5f;    // the review board is filled this far into a shot
constexpr double PHASE_SHOT_BEFORE_END = 14.0;
// A shot keeps this far from the edges of the stretch that shows what it is for.
constexpr double SHOWN_MARGIN = 0.5;

// The end of phase i: the next phase's start, or the song's end.
double phaseEnd(const SceneTimeline& timeline, size_t i, double duration) {
    return i + 1 < timeline.phases.size() ? timeline.phases[i + 1].start : duration;
}

// What a hard stop while the encoder runs leaves, for it to say: the unfinished
// file is removed, so an older clip stays; one written in place is cut short.
std::string hardStopReport(const std::string& asked, const FileReplacement& clip) {
    const std::string path = terminalSafe(asked);
    if (clip.temporary.empty()) return "[clip] stopped at once: the recording into " + path + " was cut short\n";
    if (::access(clip.target.c_str(), F_OK) == 0)
        return "[clip] stopped at once: nothing recorded, the old clip " + path + " is kept\n";
    return "[clip] stopped at once: nothing recorded, " + path + " not written\n";
}

// Says on standard error that `path` could not be written and why, naming
// the temporary folder a clip written in place could not go through (when
// not empty).
void sayNotWritten(const char* kind, const std::string& path, const std::string& temporaryFolder, int error) {
    const std::string through =
        temporaryFolder.empty() ? "" : " through the temporary folder " + terminalSafe(temporaryFolder);
    std::fprintf(stderr, "%s could not write %s%s: %s\n", kind, terminalSafe(path).c_str(), through.c_str(),
                 std::strerror(error));
}

// A name's extension in lower case (".mp4"), "" for none.
std::string lowercaseExtension(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// A container a clip (H.264 video, AAC sound) is written in, by the name's
// extension: ffmpeg's name for the format it picks from that extension, and
// whether it is of the MP4 and QuickTime family, whose index ffmpeg writes
// last, going back to the start for it.
struct ClipFormat {
    const char* extension;
    const char* muxer;
    bool indexAtEnd;
};

// Every extension for which ffmpeg writes one file holding H.264 video with
// AAC sound that ffmpeg reads back whole, found by trying each extension of
// ffmpeg's muxers. Not here: formats that cannot hold these streams (.webm,
// .mpg, .gif, .mp3), raw streams of one codec (.h264), playlists written as
// many files (.m3u8, .mpd), RealMedia, which tags H.264 as RealVideo, and
// WTV, whose AAC sound ffmpeg mostly cannot decode again.
// The first is also the format of a name without an extension.
constexpr ClipFormat CLIP_FORMATS[] = {
    {".mp4", "mp4", true},       {".m4v", "ipod", true},       {".m4a", "ipod", true},    {".m4b", "ipod", true},
    {".mov", "mov", true},       {".3gp", "3gp", true},        {".3g2", "3g2", true},     {".psp", "psp", true},
    {".f4v", "f4v", true},       {".ismv", "ismv", true},      {".isma", "ismv", true},   {".mkv", "matroska", false},
    {".mka", "matroska", false}, {".ts", "mpegts", false},     {".m2ts", "mpegts", false}, {".mts", "mpegts", false},
    {".m2t", "mpegts", false},   {".avi", "avi", false},       {".flv", "flv", false},    {".nut", "nut", false},
    {".asf", "asf", false},      {".wmv", "asf", false},       {".wma", "asf", false},
};

// The format of a clip named `name`; null for an extension no clip is written in.
const ClipFormat* clipFormatOf(const std::string& name) {
    const std::string extension = lowercaseExtension(name);
    if (extension.empty()) return &CLIP_FORMATS[0];
    for (const ClipFormat& format : CLIP_FORMATS)
        if (extension == format.extension) return &format;
    return nullptr;
}

// The format of a name the start-up check let through (clipFormatKnown).
const ClipFormat& acceptedClipFormat(const std::string& name) {
    const ClipFormat* format = clipFormatOf(name);
    return format != nullptr ? *format : CLIP_FORMATS[0];
}

} // namespace

std::string clipCommand(const std::string& encoder, int width, int height, double audioStart, double length,
                        const std::string& song, const std::string& out, const std::string& outputOptions) {
    char middle[256];
    std::snprintf(middle, sizeof middle,
                  " -y -loglevel error -f rawvideo -pix_fmt rgb24 -s %dx%d -r 60 -i - -ss %.3f -t %.3f -i ", width,
                  height, audioStart, length);
    // "file:" makes ffmpeg read every name as a file: "-out.mp4" is no option, "a:b.wav" no protocol.
    return shellQuote(encoder) + middle + shellQuote("file:" + song) +
           " -map 0:v -map 1:a -vf vflip -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k "
           "-shortest " +
           outputOptions + shellQuote("file:" + out);
}

std::string clipOutputOptions(const std::string& asked, const std::string& written, bool seekable) {
    const ClipFormat& format = acceptedClipFormat(asked);
    const std::string writtenExtension = lowercaseExtension(written);
    std::string options;
    // ffmpeg tells the format from the written name only where it ends as the asked one does.
    if (writtenExtension.empty() || writtenExtension != lowercaseExtension(asked))
        options = std::string("-f ") + format.muxer + " ";
    if (!seekable && format.indexAtEnd) options += "-movflags +frag_keyframe+empty_moov ";
    return options;
}

bool clipFormatKnown(const std::string& name) {
    if (clipFormatOf(name) != nullptr) return true;
    std::string extensions;
    const size_t count = std::size(CLIP_FORMATS);
    for (size_t k = 0; k < count; ++k)
        extensions += std::string(k == 0 ? "" : k + 1 < count ? ", " : " or ") + CLIP_FORMATS[k].extension;
    std::fprintf(stderr, "[clip] cannot write %s: ffmpeg writes no single file of H.264 video and AAC sound under "
                 "this name; a clip's name ends in %s, in any letter case, or has no extension (an MP4)\n",
                 terminalSafe(name).c_str(), extensions.c_str());
    return false;
}

bool isCompleteMp4(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const uint64_t size = static_cast<uint64_t>(file.tellg());
    bool movie = false;
    uint64_t at = 0;
    // Top-level boxes: a 32-bit big-endian size (1: a 64-bit size follows; 0:
    // to the end of the file) and a four-letter type.
    while (at < size) {
        unsigned char header[16];
        file.seekg(static_cast<std::streamoff>(at));
        if (size - at < 8 || !file.read(reinterpret_cast<char*>(header), 8)) return false;
        const auto bigEndian = [&](int from, int bytes) {
            uint64_t value = 0;
            for (int k = from; k < from + bytes; ++k) value = value << 8 | header[k];
            return value;
        };
        uint64_t boxSize = bigEndian(0, 4);
        uint64_t headerSize = 8;
        if (boxSize == 1) {
            if (size - at < 16 || !file.read(reinterpret_cast<char*>(header) + 8, 8)) return false;
            boxSize = bigEndian(8, 8);
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        // A box smaller than its own header is broken; one past the end cut short.
        if (boxSize < headerSize || boxSize > size - at) return false;
        movie = movie || std::memcmp(header + 4, "moov", 4) == 0;
        at += boxSize;
    }
    return movie;
}

bool captureOutputsWritable(const Options& options) {
    if (options.interactive()) return true;
    const char* kind = options.clipMode() ? "[clip]" : "[shot]";
    std::string path = options.clipMode() ? options.clipPath : options.reviewShotPath;
    if (options.shotMode() && !options.reviewShot()) path = options.shotsPrefix + "00.png";
    // ffmpeg writes the clip: one written in place goes through the temporary folder.
    std::string temporaryFolder;
    const int problem = replacementProblem(path, options.clipMode() ? Writer::AnotherProgram : Writer::ThisProcess,
                                           &temporaryFolder);
    if (problem == 0) return true;
    sayNotWritten(kind, path, temporaryFolder, problem);
    return false;
}

std::string findClipEncoder() {
    const char* setting = std::getenv("ORVALIS_FFMPEG");
    const std::string encoder = setting != nullptr ? std::string(setting) : findOnPath("ffmpeg");
    if (encoder.empty()) {
        std::fprintf(stderr, "[clip] ffmpeg not found\n");
        return encoder;
    }
    const int problem = programProblem(encoder);
    if (problem == 0) return encoder;
    std::fprintf(stderr, "[clip] cannot run %s%s: %s\n", terminalSafe(encoder).c_str(),
                 setting != nullptr ? " (ORVALIS_FFMPEG)" : "", std::strerror(problem));
    return std::string();
}

ShownSpan phaseShownSpan(const SceneTimeline& timeline, size_t i, double duration) {
    const std::vector<TimelinePhase>& phases = timeline.phases;
    ShownSpan span{phases[i].start, phaseEnd(timeline, i, duration)};
    if (i > 0) {
        const LevelSwitch& in = levelSwitch(phases[i].level > phases[i - 1].level);
        span.from = phases[i].start - in.lead + in.seconds;
    }
    if (i + 1 < phases.size()) span.until -= levelSwitch(phases[i + 1].level > phases[i].level).lead;
    return span;
}

namespace {

// The part of phase i's shown span that review moments come from: a second
// into the phase at the earliest, half a second before the switch out of it at
// the latest. Empty (from after until) for a phase too short for a moment.
ShownSpan reviewSpan(const SceneTimeline& timeline, size_t i, double duration) {
    const ShownSpan shown = phaseShownSpan(timeline, i, duration);
    return {std::max(timeline.phases[i].start + 1.0, shown.from), shown.until - SHOWN_MARGIN};
}

} // namespace

ReviewMoment chooseReviewMoment(uint64_t runSeed, int reviewLevel, const SceneTimeline& timeline, double duration) {
    uint64_t state = runSeed ^ 0x5ee5ull;
    rng::next(state);  // x1
    const uint64_t x2 = rng::next(state);
    // The phases of the wanted level (any level when it is negative) that have
    // room for a moment; else those of any level with room; a song of phases
    // too short for one falls back to the level's phases, then to all.
    std::vector<int> candidates;
    const auto gather = [&](bool anyLevel, bool needRoom) {
        for (size_t i = 0; i < timeline.phases.size(); ++i) {
            if (!anyLevel && timeline.phases[i].level != reviewLevel) continue;
            const ShownSpan span = reviewSpan(timeline, i, duration);
            if (needRoom && span.from > span.until) continue;
            candidates.push_back(static_cast<int>(i));
        }
    };
    const bool anyLevel = reviewLevel < 0;
    gather(anyLevel, true);
    if (candidates.empty()) gather(true, true);
    if (candidates.empty()) gather(anyLevel, false);
    if (candidates.empty()) gather(true, false);

    ReviewMoment moment;
    moment.phase = candidates.empty() ? 0 : candidates[x2 % candidates.size()];
    if (timeline.phases.empty()) {
        moment.time = std::min(duration / 2.0, 40.0);
        return moment;
    }
    const float u = rng::uniform(state);  // x3
    const size_t g = static_cast<size_t>(moment.phase);
    const ShownSpan span = reviewSpan(timeline, g, duration);
    double t = timeline.phases[g].start + 10.0 + 20.0 * u;
    if (t > span.until) t = span.until;
    if (t < span.from) t = span.from;
    moment.time = t;
    return moment;
}

GameEvent madeUpFourRowClear() {
    GameEvent clear;
    clear.type = GameEventType::LineClear;
    clear.count = 4;
    clear.points = 1200;
    for (int row = 18; row <= 21; ++row)
        for (int column = 0; column < BOARD_COLUMNS; ++column) clear.cells.push_back({column, row, (column + row) % 7});
    return clear;
}

std::string phaseLevelsText(const SceneTimeline& timeline) {
    std::string text;
    char piece[64];
    for (size_t i = 0; i < timeline.phases.size(); ++i) {
        std::snprintf(piece, sizeof piece, "%sL%d@%.0f", i == 0 ? "" : " ", timeline.phases[i].level,
                      timeline.phases[i].start);
        text += piece;
    }
    return text;
}

double App::firstDropTime() const {
    const SongAnalysis& analysis = currentTrack->analysis;
    for (const Section& s : analysis.sections)
        if (s.type == DROP) return s.start;
    for (const TimelinePhase& p : timeline.phases)
        if (p.level == 2) return p.start;
    return 0.3 * songDuration();
}

// Each shot comes after 12 s of play, or at its deadline when that is sooner:
// the latest moment that still shows what the shot is for, never past the
// song's last frame (a short song would otherwise end, and start again, first).
void App::placeCaptureClock() {
    if (options.clipMode()) {
        if (clipStart < 0.0) {
            // The recording is fixed on the first frame with a song.
            const double drop = firstDropTime();
            clipStart = std::max(drop - options.clipBefore, 0.0);
            simClock = std::max(clipStart - LEAD_IN, 0.0);
            std::printf("[clip] first drop at %.1f s: recording %.1f s .. %.1f s\n", drop, clipStart,
                        clipStart + options.clipBefore + options.clipAfter);
        }
        return;
    }
    const double duration = songDuration();
    const double lastFrame = std::max(duration - CAPTURE_STEP, 0.0);
    if (options.phaseShots) {
        shotDeadline = lastFrame;
        const size_t n = timeline.phases.size();
        if (n == 0) return;
        const size_t i = std::min(static_cast<size_t>(shotIndex), n - 1);
        const double limit = phaseEnd(timeline, i, duration) - PHASE_SHOT_BEFORE_END;
        if (simClock < limit) simClock = std::max(timeline.phases[i].start, limit);
        // A short phase is shot before the switch to the next level starts.
        if (i + 1 < n) shotDeadline = std::min(phaseShownSpan(timeline, i, duration).until - SHOWN_MARGIN, lastFrame);
        return;
    }
    if (options.reviewShot() && reviewPhase < 0) {
        const ReviewMoment moment = ::chooseReviewMoment(runSeed, options.reviewLevel, timeline, duration);
        reviewPhase = moment.phase;
        options.shotTime = static_cast<float>(moment.time);
    }
    const double moment = std::min(static_cast<double>(options.shotTime), lastFrame);
    // The review moment is the shot's own; plain shots keep their 12 s of play.
    shotDeadline = options.reviewShot() ? moment : lastFrame;
    if (simClock < moment - LEAD_IN) simClock = moment - LEAD_IN;
}

void App::printReviewJson() const {
    const SongAnalysis& analysis = currentTrack->analysis;
    const bool hasPhases = !timeline.phases.empty();
    const int phase = hasPhases ? phaseIndexAt(timeline, songClock) : 0;
    const int level = hasPhases ? timeline.phases[static_cast<size_t>(phase)].level : 1;
    const float energy = hasPhases ? timeline.phases[static_cast<size_t>(phase)].energy : 0.0f;
    const char* section =
        analysis.sections.empty()
            ? "?"
            : sectionTypeName(static_cast<unsigned>(analysis.sections[sectionIndexAt(analysis, songClock)].type));
    std::printf("[review] {\"file\": %s, \"code\": %s, \"scene\": %s, \"song\": %s, \"title\": %s, \"time\": %.1f, "
                "\"duration\": %.1f, \"level\": %d, \"phase\": %d, \"phases\": %d, \"energy\": %.2f, "
                "\"section\": %s, \"bpm\": %.0f, \"levels\": %s}\n",
                jsonQuote(options.reviewShotPath).c_str(), jsonQuote(baseScene.code).c_str(),
                jsonQuote(renderer.current.description).c_str(), jsonQuote(currentTrack->path).c_str(),
                jsonQuote(currentTrack->title).c_str(), songClock, songDuration(), level, phase,
                static_cast<int>(timeline.phases.size()), energy, jsonQuote(section).c_str(),
                analysis.traits.bpm, jsonQuote(phaseLevelsText(timeline)).c_str());
    std::fflush(stdout);
}

void App::captureStep(float dt) {
    if (options.clipMode()) {
        if (currentTrack && clipStart >= 0.0 && songClock >= clipStart) recordClipFrame();
        return;
    }
    if (!currentTrack) return;
    if (options.shotCount <= 0) {
        captureFinished = true;
        return;
    }

    if (!advanceShotTimer(dt)) return;

    std::string name = options.reviewShotPath;
    if (!options.reviewShot()) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d.png", shotIndex);
        name = options.shotsPrefix + number;
    }
    if (renderer.saveScreenshot(name)) {
        // Scripts read these lines: lost, the run fails.
        errno = 0;
        if (options.reviewShot()) printReviewJson();
        std::printf("[shot] %s  <- %s\n", terminalSafe(name).c_str(), renderer.current.description.c_str());
        if (!standardOutputArrived("[shot]")) exitStatus = 1;
    } else {
        const int error = errno;
        // A stop ended the wait for a FIFO's reader: the stop's report says
        // that this shot was not taken.
        if (error == EINTR && stopRequested()) return;
        sayNotWritten("[shot]", name, "", error);
        exitStatus = 1;
    }
    ++shotIndex;
    shotTimer = 0.0f;
    if (shotIndex >= options.shotCount) {
        captureFinished = true;
        return;
    }
    if (options.phaseShots) {
        if (shotIndex >= static_cast<int>(timeline.phases.size())) captureFinished = true;
        return;
    }
    if (options.reviewShot()) return;
    // Plain shots: every picture a new scene, each song two pictures.
    newScene(0.01f);
    if (shotIndex % 2 == 0) {
        waitForPendingLoad();
        if (nextTrack) playTrack(std::move(nextTrack));
    }
    simClock = 0.0;
}

bool App::advanceShotTimer(float dt) {
    // Seconds to the shot: to the end of its lead-in or to its deadline.
    const double left = std::min(LEAD_IN - shotTimer, shotDeadline - songClock);
    // A forced effect some seconds before each shot, for comparing effects.
    if (fxSetting && left > fxAt && fxAt >= left - dt) forceEffect();
    if (options.reviewShot() && left < LEAD_IN - REVIEW_FILL_AT && !reviewBoardFilled) {
        game.fillBoardForReview(runSeed);
        reviewBoardFilled = true;
    }
    shotTimer += dt;
    return shotTimer > LEAD_IN || songClock >= shotDeadline;
}

void App::forceEffect() {
    const size_t colon = fxSetting->find(':');
    const int k = (colon == std::string::npos ? 0 : std::atoi(fxSetting->c_str() + colon + 1)) + shotIndex;
    if (fxSetting->starts_with("slow")) {
        renderer.forcedSlowMotionFx = k;
        renderer.forcedClearFx = -1;
        game.chargeSlowMotion();
        return;
    }
    renderer.forcedSlowMotionFx = -1;
    renderer.forcedClearFx = k;
    // Shown without changing the board.
    renderer.onGameEvent(madeUpFourRowClear());
    fourRowBannerTime = 2.4f;
    fourRowBannerScore = 1200;
}

void App::recordClipFrame() {
    renderer.grabFrame(grabbed, grabbedWidth, grabbedHeight);
    // libx264 takes only even sizes in 4:2:0: the last column and the top row go.
    const int width = grabbedWidth & ~1;
    const int height = grabbedHeight & ~1;
    if (clipEncoder.input == nullptr) {
        // The recording ended, or its encoder never started; after a stop none begins.
        if (captureFinished || stopRequested()) return;
        // The clip's file is made here, under a name nobody else can take
        // first; ffmpeg writes over it.
        if (!startFileReplacement(options.clipPath, clipFile, SpecialFiles::WrittenInto, Writer::AnotherProgram)) {
            // A stop ended the wait for a FIFO's reader: the stop's report
            // says that nothing was recorded.
            if (errno == EINTR && stopRequested()) return;
            sayNotWritten("[clip]", options.clipPath, clipFile.copiedIn ? temporaryDir().string() : "", errno);
            exitStatus = 1;
            captureFinished = true;
            return;
        }
        // From here a hard stop ends the encoder (an added group), removes
        // the unfinished file and says so.
        setStopCleanup(clipFile.temporary);
        setHardStopReport(hardStopReport(options.clipPath, clipFile));
        const double length = options.clipBefore + options.clipAfter;
        const bool seekable = clipFile.fd < 0 || ::lseek(clipFile.fd, 0, SEEK_CUR) >= 0;
        const std::string outputOptions = clipOutputOptions(options.clipPath, writtenName(clipFile), seekable);
        clipEncoder = writeProcess("exec " + clipCommand(clipEncoderPath, width, height,
                                                         clipStart + currentTrack->leadTrimmed, length,
                                                         currentTrack->path, writtenName(clipFile), outputOptions));
        if (clipEncoder.input == nullptr) {
            std::fprintf(stderr, "[clip] could not start ffmpeg\n");
            finishFileReplacement(clipFile, false);
            clearStopCleanup();
            clearHardStopReport();
            exitStatus = 1;
            captureFinished = true;
            return;
        }
    }
    // Rows come bottom first: the first `height` rows, `width` pixels of each.
    bool written = true;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    {
        // An encoder that ended makes the writes fail: it ends the recording, not the game.
        const HeldPipeSignal held;
        for (int y = 0; y < height && written; ++y)
            written = std::fwrite(grabbed.data() + static_cast<size_t>(y) * grabbedWidth * 3, 1, rowBytes,
                                  clipEncoder.input) == rowBytes;
    }
    if (written) ++clipFrames;
    const double end = clipStart + options.clipBefore + options.clipAfter;
    if (!written || songClock >= end || songEnded()) finishClip(false);
}

namespace {

// ffmpeg can end with status 0 having written a broken file (on a full disk):
// an MP4 or QuickTime clip must hold its index box; other containers a byte.
bool clipIsWhole(const std::string& written, const std::string& asked) {
    if (acceptedClipFormat(asked).indexAtEnd) return isCompleteMp4(written);
    std::error_code ec;
    return std::filesystem::file_size(written, ec) > 0 && !ec;
}

} // namespace

void App::finishClip(bool cutShort) {
    const int status = closeProcess(clipEncoder);
    // The clip takes its place and is reported whole before a hard stop
    // ends the run: its report would otherwise say that nothing was recorded.
    const HardStopHold hold;
    // A pipe's reader that left took part of the clip at most, though ffmpeg
    // may end with 0 when only its last writes failed.
    const bool readerLeft = pipeReaderGone(clipFile.fd);
    // What ffmpeg wrote is checked when it is a regular file; a device or a
    // pipe cannot be looked at again.
    const bool whole =
        status == 0 && !readerLeft && (!clipFile.regular || clipIsWhole(writtenName(clipFile), clipFile.target));
    const bool wrote = finishFileReplacement(clipFile, whole);
    const int error = errno;
    clearStopCleanup();
    clearHardStopReport();
    captureFinished = true;
    // ffmpeg says why it failed, but not when a signal ended it: one sent to
    // it alone, as a stop reaches this program only.
    const std::string killed = signalEnding(status);
    if (!killed.empty()) std::fprintf(stderr, "[clip] the encoder was %s\n", killed.c_str());
    if (readerLeft) sayNotWritten("[clip]", options.clipPath, "", EPIPE);
    const std::string path = terminalSafe(options.clipPath);
    // A whole clip that could not take the name's place (a full disk, for
    // one copied into a file in a read-only folder) says why.
    if (whole && !wrote) sayNotWritten("[clip]", options.clipPath, "", error);
    errno = 0;
    std::printf("[clip] %s %s (%s)\n", wrote ? "wrote" : "FAILED", path.c_str(), renderer.current.description.c_str());
    // Scripts read this line: lost, the run fails.
    if (!standardOutputArrived("[clip]")) exitStatus = 1;
    if (!wrote) {
        exitStatus = 1;
    } else if (cutShort && stopRequested()) {
        // A clip recorded to its end is whole, though a stop came while it was finished.
        std::fprintf(stderr, "[clip] stopped early: %s holds %.2f s of the %.2f s asked for\n", path.c_str(),
                     clipFrames * double{CAPTURE_STEP}, double{options.clipBefore} + options.clipAfter);
    }
}

void App::reportStop() const {
    if (options.interactive() || captureFinished) return;
    if (options.clipMode()) {
        std::fprintf(stderr, "[clip] stopped before the recording began: %s not written\n",
                     terminalSafe(options.clipPath).c_str());
    } else if (options.reviewShot()) {
        std::fprintf(stderr, "[shot] stopped: the review shot %s was not taken\n",
                     terminalSafe(options.reviewShotPath).c_str());
    } else {
        std::fprintf(stderr, "[shot] stopped after %d shot%s: the remaining ones were not taken\n", shotIndex,
                     shotIndex == 1 ? "" : "s");
    }
}
