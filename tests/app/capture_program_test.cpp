// The capture modes of the orvalis program end to end: shots, phase shots, a
// review shot, video clips checked with ffprobe, and their failures. Every
// shot takes 12 s of simulated play at 60 frames a second, so these tests are
// the slowest of the program's; they share songs written once per process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "hostile_title.h"
#include "demo/song_synth.h"
#include "system/platform.h"
#include "own_mounts.h"
#include "program_runner.h"
#include "sound_files.h"

namespace {

namespace fs = std::filesystem;

const std::string GAME = ORV_GAME_PROGRAM;
// Songs and scenes are chosen, the audio device is SDL's dummy one.
const std::string RUN = "SDL_AUDIODRIVER=dummy " + GAME + " --hidden --seed 5 ";
// Thousands of frames are drawn in software: small ones, of a scene that is
// cheap to draw (the later shots of a plain-shots run draw scenes of their own).
const std::string SIZE = "--size 64x36 ";
const std::string SCENE = std::string(" --scene ") + CHEAP_SCENE + " ";
// A capture run's deadline: it only ends runs that hang, a busy machine's runs
// take minutes.
constexpr double PATIENCE = 1200.0;
// A stopped run's deadline: it finishes a frame and a clip, then ends.
constexpr double STOPPED_PATIENCE = 120.0;

std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

void writeMono(const fs::path& path, const std::vector<float>& samples) {
    ASSERT_TRUE(writeSoundFile(path, samples, 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
}

// The songs of the tests, written once.
struct Songs {
    TempFolder folder;
    fs::path a = folder / "a.wav";           // 14 s: room for one shot
    fs::path b = folder / "b.wav";           // 14 s
    fs::path twoPhases = folder / "two-phases.wav";
    fs::path peak = folder / "peak.wav";     // has a PEAK phase
    fs::path clicks = folder / "clicks.wav"; // 10 s, no drop: clipped around 3 s
    fs::path lateClick = folder / "late-click.wav";
    fs::path eightA = folder / "eight-a.wav";
    fs::path eightB = folder / "eight-b.wav";
    fs::path six = folder / "six.wav";       // shorter than a shot's lead-in
    fs::path four = folder / "four.wav";

    Songs() {
        writeTestSong(a, 14.0);
        writeTestSong(b, 14.0);
        writeMono(twoPhases, synth::structuredSong(48000, {2, 2, 2, 8, 2, 2, 2}).samples);
        writeMono(peak, synth::structuredSong(48000, {3, 3, 3, 6, 3, 3, 3}).samples);
        writeMono(clicks, synth::clickTrack(120.0, 10.0, 48000, synth::Click::KickAndTick));
        // 2 s of silence, then a quiet tone with one loud click at 3.0 s, to 5 s.
        std::vector<float> late = synth::silence(2.0, 48000);
        synth::append(late, synth::sine(330.0, 3.0, 48000, 0.05f));
        for (int k = 0; k < 48; ++k) late[3 * 48000 + k] = (k % 2 == 0) ? 0.9f : -0.9f;
        writeMono(lateClick, late);
        writeTestSong(eightA, 8.0);
        writeTestSong(eightB, 8.0);
        writeTestSong(six, 6.0);
        writeTestSong(four, 4.0);
    }
};

const Songs& songs() {
    static const Songs instance;
    return instance;
}

// Three shots on two songs, each with the forced slow-motion figure the
// ORV_FX setting names: 2 for the first shot, then one more for each next.
TEST(CaptureProgram, ThreeShotsOnTwoSongs) {
    TempFolder out;
    const std::string prefix = (out / "s").string();
    std::string text, err;
    const int status = runProgram("ORV_FX=slow:2 " + RUN + SIZE + "--in-order --shot-time 5 --shots " + prefix +
                                      " 3 " + SCENE + songs().a.string() + " " + songs().b.string(),
                                  PATIENCE, text, err);
    EXPECT_EQ(status, 0) << err;
    const std::vector<std::string> shots = linesStarting(text, "[shot] ");
    ASSERT_EQ(shots.size(), 3u) << text;
    std::vector<std::string> pictures;
    for (int k = 0; k < 3; ++k) {
        const fs::path png = out / ("s0" + std::to_string(k) + ".png");
        EXPECT_EQ(pngSize(png), std::make_pair(64, 36)) << png;
        EXPECT_TRUE(shots[k].starts_with("[shot] " + png.string() + "  <- ")) << shots[k];
        pictures.push_back(readFile(png));
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    EXPECT_NE(pictures[0], pictures[2]);
    const std::vector<std::string> figures = linesStarting(text, "[fx] slow motion: animation ");
    ASSERT_EQ(figures.size(), 3u) << text;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(figures[k], "[fx] slow motion: animation " + std::to_string(2 + k));
        // Each figure starts before its own shot and after the one before.
        const size_t at = text.find(figures[k]);
        EXPECT_LT(at, text.find(shots[k]));
        if (k > 0) {
            EXPECT_GT(at, text.find(shots[k - 1]));
        }
    }
    // The second song starts after the second shot, before the third.
    const size_t second = text.find("[app] now playing: b");
    ASSERT_NE(second, std::string::npos);
    EXPECT_GT(second, text.find("s01.png"));
    EXPECT_LT(second, text.find("s02.png"));
}

TEST(CaptureProgram, OnePicturePerPhase) {
    TempFolder out;
    std::string text, err;
    EXPECT_EQ(runProgram(RUN + SIZE + "--phase-shots " + (out / "p").string() + SCENE +
                             songs().twoPhases.string(),
                         PATIENCE, text, err),
              0)
        << err;
    const std::vector<std::string> levels = linesStarting(text, "[app] scene levels:");
    ASSERT_EQ(levels.size(), 1u);
    const int phases = static_cast<int>(std::count(levels[0].begin(), levels[0].end(), '@'));
    EXPECT_EQ(phases, 2) << levels[0];
    EXPECT_EQ(static_cast<int>(linesStarting(text, "[shot] ").size()), phases) << text;
    EXPECT_TRUE(fs::exists(out / "p00.png"));
    EXPECT_TRUE(fs::exists(out / "p01.png"));
    EXPECT_FALSE(fs::exists(out / "p02.png"));
}

// One review picture and one JSON line at a PEAK moment; a second run gives
// the same picture and line.
TEST(CaptureProgram, ReviewShotRepeats) {
    TempFolder out;
    const std::string command = RUN + SIZE + "--review-level 2" + SCENE + songs().peak.string() + " --review-shot ";
    RunningProgram first(command + (out / "r1.png").string());
    RunningProgram second(command + (out / "r2.png").string());
    ASSERT_EQ(first.waitForExit(PATIENCE), 0) << first.err();
    ASSERT_EQ(second.waitForExit(PATIENCE), 0) << second.err();
    const std::vector<std::string> lines[2] = {linesStarting(first.out(), "[review] "),
                                               linesStarting(second.out(), "[review] ")};
    ASSERT_EQ(lines[0].size(), 1u);
    ASSERT_EQ(lines[1].size(), 1u);
    EXPECT_NE(lines[0][0].find("\"level\": 2,"), std::string::npos) << lines[0][0];
    EXPECT_EQ(std::regex_replace(lines[0][0], std::regex("r1\\.png"), "r2.png"), lines[1][0]);
    EXPECT_EQ(readFile(out / "r1.png"), readFile(out / "r2.png"));
    std::string parsed, err;
    ASSERT_EQ(runProgram("python3 -c 'import json,sys; r = json.loads(sys.argv[1][9:]); print(len(r), r[\"level\"])' " +
                             shellQuote(lines[0][0]),
                         30, parsed, err),
              0)
        << err;
    EXPECT_EQ(parsed, "14 2\n");
}

// ffprobe's answer for one field of the clip.
std::string probe(const fs::path& clip, const std::string& entries, const std::string& streams = "") {
    std::string out, err;
    runProgram("ffprobe -v error " + streams + " -show_entries " + entries + " -of csv=p=0 " +
                   shellQuote("file:" + clip.string()),
               30, out, err);
    while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
    return out;
}

// The kinds of stream ffprobe finds in the clip, each once, in order: "aac,h264".
std::string codecsIn(const fs::path& clip) {
    std::istringstream lines(probe(clip, "stream=codec_name"));
    std::vector<std::string> codecs;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && std::find(codecs.begin(), codecs.end(), line) == codecs.end()) codecs.push_back(line);
    std::sort(codecs.begin(), codecs.end());
    std::string text;
    for (const std::string& codec : codecs) text += (text.empty() ? "" : ",") + codec;
    return text;
}

// What ffmpeg says, errors only, when it decodes the whole clip.
std::string decodingErrors(const fs::path& clip) {
    std::string out, err;
    runProgram("ffmpeg -nostdin -v error -i " + shellQuote("file:" + clip.string()) + " -f null -", 60, out, err);
    return err;
}

// A shell command line that runs `command` while `fifo` is read to its end
// into `into`; its status is the command's. A command that never opened the
// FIFO ends the read.
std::string readToTheEnd(const fs::path& fifo, const fs::path& into, const std::string& command) {
    const std::string name = shellQuote(fifo.string());
    return "cat " + name + " > " + shellQuote(into.string()) + " & " + command + "; status=$?; : 1<> " + name +
           "; wait; exit $status";
}

// The line that refuses a clip's name at start.
std::string clipNameRefusal(const std::string& name) {
    return "[clip] cannot write " + name +
           ": ffmpeg writes no single file of H.264 video and AAC sound under this name; a clip's name ends in "
           ".mp4, .m4v, .m4a, .m4b, .mov, .3gp, .3g2, .psp, .f4v, .ismv, .isma, .mkv, .mka, .ts, .m2ts, .mts, "
           ".m2t, .avi, .flv, .nut, .asf, .wmv or .wma, in any letter case, or has no extension (an MP4)\n";
}

// Names that ffmpeg would read as an option ("-out.mp4") or a protocol
// ("a:b.wav") in the program's folder still make a good clip, and only it.
TEST(CaptureProgram, ClipWithSound) {
    TempFolder out;
    fs::copy_file(songs().clicks, out / "a:b.wav");
    // An odd size gives an even clip: the last column and the top row are dropped.
    std::string text, err;
    ASSERT_EQ(runProgram("cd " + shellQuote(out.path().string()) + " && " + RUN +
                             "--size 65x37 --clip-before 1 --clip-after 2 --clip -out.mp4" + SCENE + "a:b.wav",
                         PATIENCE, text, err),
              0)
        << err;
    // No drop and no PEAK phase: 30 % of the (trimmed) song, recorded from 1 s before to 2 s after.
    const std::vector<std::string> span = linesStarting(text, "[clip] first drop at ");
    ASSERT_EQ(span.size(), 1u) << text;
    double drop = 0, from = 0, to = 0;
    ASSERT_EQ(std::sscanf(span[0].c_str(), "[clip] first drop at %lf s: recording %lf s .. %lf s", &drop, &from, &to),
              3);
    EXPECT_NEAR(drop, 3.0, 0.15);
    EXPECT_NEAR(from, drop - 1.0, 0.051);
    EXPECT_NEAR(to, drop + 2.0, 0.051);
    EXPECT_EQ(linesStarting(text, "[clip] wrote -out.mp4 (").size(), 1u) << text;
    const fs::path clip = out / "-out.mp4";
    EXPECT_EQ(probe(clip, "stream=codec_name,width,height,pix_fmt,r_frame_rate", "-select_streams v"),
              "h264,64,36,yuv420p,60/1");
    EXPECT_EQ(probe(clip, "stream=codec_name", "-select_streams a"), "aac");
    EXPECT_NEAR(std::stod(probe(clip, "format=duration")), 3.0, 0.1);
    EXPECT_EQ(fileNamesIn(out.path()), (std::vector<std::string>{"-out.mp4", "a:b.wav"}));
}

// Sandboxes start programs as the first process of a PID namespace of their
// own, whose process group was made outside it and reads as 0 inside: the
// clip's encoder runs and ends there as anywhere, and the clip is written.
TEST(CaptureProgram, AClipInsideAPidNamespace) {
    std::string why;
    const std::string sandbox = pidNamespacePrefix(why);
    if (sandbox.empty()) GTEST_SKIP() << why;
    TempFolder out;
    std::string text, err;
    EXPECT_EQ(runProgram(sandbox + "env " + RUN + SIZE + SCENE + "--clip-before 0.5 --clip-after 0.5 --clip " +
                             (out / "c.mp4").string() + " " + songs().clicks.string(),
                         PATIENCE, text, err),
              0)
        << text << err;
    EXPECT_EQ(linesStarting(text, "[clip] wrote " + (out / "c.mp4").string() + " (").size(), 1u) << text << err;
    EXPECT_NEAR(std::stod(probe(out / "c.mp4", "format=duration")), 1.0, 0.1);
}

// The clip's sound is in step with its picture although the loader cut the
// song's first 2 s of silence: the click at 3.0 s of the file lands at 1.05 s.
TEST(CaptureProgram, ClipSoundFollowsTheTrimmedStart) {
    TempFolder out;
    const fs::path clip = out / "late.mp4";
    std::string text, err;
    ASSERT_EQ(runProgram(RUN + SIZE + "--clip-before 30 --clip " + clip.string() + SCENE +
                             songs().lateClick.string(),
                         PATIENCE, text, err),
              0)
        << err;
    ASSERT_EQ(linesStarting(text, "[clip] wrote ").size(), 1u) << text << err;
    // The loudest moment of the decoded clip's sound.
    std::string pcm;
    ASSERT_EQ(runProgram("ffmpeg -v error -i " + clip.string() + " -f s16le -ac 1 -ar 48000 -", 60, pcm, err), 0) << err;
    size_t loudest = 0;
    int peak = 0;
    for (size_t k = 0; k + 1 < pcm.size(); k += 2) {
        const int v = std::abs(static_cast<int16_t>(static_cast<uint8_t>(pcm[k]) | (pcm[k + 1] << 8)));
        if (v > peak) peak = v, loudest = k / 2;
    }
    EXPECT_NEAR(static_cast<double>(loudest) / 48000.0, 1.05, 0.05);
    // The recording ends with the song (about 3.05 s after the cut).
    EXPECT_LT(std::stod(probe(clip, "format=duration")), 3.3);
}

// Every clip that is not made ends the run with 1: no encoder, an encoder
// that fails, one that exits 0 leaving a file without its index (ffmpeg on a
// full disk), also into a file written in place (a link to a file not made
// yet), one ended by a signal that is no stop request (a crash's SIGSEGV, the
// OOM killer's SIGKILL, which end its group), and a folder removed after the
// start-up check. The broken file goes; an older clip of the name stays.
TEST(CaptureProgram, ClipFailures) {
    TempFolder out;
    const fs::path standIn = out / "leaves-a-broken-file";
    writeTextFile(standIn, "#!/bin/sh\nfor last; do :; done\ncat >/dev/null\nprintf broken > \"${last#file:}\"\n");
    fs::permissions(standIn, fs::perms::owner_all);
    const fs::path crashes = out / "crashes";
    writeTextFile(crashes, "#!/bin/sh\nhead -c 1 >/dev/null\nkill -s \"$CRASH_SIGNAL\" 0\n");
    fs::permissions(crashes, fs::perms::owner_all);
    writeTextFile(out / "broken.mp4", "an older clip");
    fs::create_directories(out / "linked");
    fs::create_symlink("made.mp4", out / "linked/clip.mp4");
    fs::create_directories(out / "gone");
    const std::string clip = " --clip-before 1 --clip-after 2 " + SIZE + SCENE + songs().clicks.string() +
                             " --clip ";
    RunningProgram missing("ORVALIS_FFMPEG= " + RUN + clip + (out / "none.mp4").string());
    RunningProgram failing("ORVALIS_FFMPEG=/bin/false " + RUN + clip + (out / "false.mp4").string());
    RunningProgram broken("ORVALIS_FFMPEG=" + standIn.string() + " " + RUN + clip + (out / "broken.mp4").string());
    RunningProgram inPlace("ORVALIS_FFMPEG=" + standIn.string() + " " + RUN + clip +
                           (out / "linked/clip.mp4").string());
    RunningProgram removed(RUN + clip + (out / "gone/clip.mp4").string());
    const char* crashSignals[] = {"SEGV", "KILL"};
    std::vector<std::unique_ptr<RunningProgram>> crashed;
    for (const char* signal : crashSignals)
        crashed.push_back(std::make_unique<RunningProgram>(
            "ulimit -c 0; exec env CRASH_SIGNAL=" + std::string(signal) + " ORVALIS_FFMPEG=" + crashes.string() + " " + RUN +
            clip + (out / (std::string(signal) + ".mp4")).string()));
    ASSERT_TRUE(removed.waitForOutput("[app] 1 songs found", PATIENCE)) << removed.err();
    fs::remove(out / "gone");
    EXPECT_EQ(removed.waitForExit(PATIENCE), 1);
    EXPECT_NE(removed.err().find("[clip] could not write " + (out / "gone/clip.mp4").string() +
                                 ": No such file or directory\n"),
              std::string::npos)
        << removed.err();
    EXPECT_EQ(inPlace.waitForExit(PATIENCE), 1) << inPlace.err();
    EXPECT_EQ(linesStarting(inPlace.out(), "[clip] FAILED " + (out / "linked/clip.mp4").string()).size(), 1u)
        << inPlace.out();
    EXPECT_EQ(missing.waitForExit(PATIENCE), 1);
    EXPECT_EQ(missing.err().find("[clip] ffmpeg not found\n") != std::string::npos, true) << missing.err();
    // A dead encoder ends the recording with the FAILED line, not the program with SIGPIPE.
    EXPECT_EQ(failing.waitForExit(PATIENCE), 1) << failing.err();
    EXPECT_EQ(linesStarting(failing.out(), "[clip] FAILED " + (out / "false.mp4").string()).size(), 1u)
        << failing.out();
    EXPECT_EQ(broken.waitForExit(PATIENCE), 1) << broken.err();
    EXPECT_EQ(linesStarting(broken.out(), "[clip] FAILED " + (out / "broken.mp4").string()).size(), 1u)
        << broken.out();
    EXPECT_EQ(readFile(out / "broken.mp4"), "an older clip");
    // A crashed encoder is a failed clip, not the run's stop request.
    for (size_t k = 0; k < crashed.size(); ++k) {
        RunningProgram& run = *crashed[k];
        EXPECT_EQ(run.waitForExit(PATIENCE), 1) << crashSignals[k] << "\n" << run.err();
        EXPECT_EQ(run.endingSignal(), 0) << crashSignals[k];
        const std::string clipFile = (out / (std::string(crashSignals[k]) + ".mp4")).string();
        EXPECT_EQ(linesStarting(run.out(), "[clip] FAILED " + clipFile + " (").size(), 1u) << run.out();
        EXPECT_NE(run.err().find("[clip] the encoder was killed by SIG" + std::string(crashSignals[k]) + "\n"),
                  std::string::npos)
            << run.err();
        EXPECT_EQ(run.err().find("stopped"), std::string::npos) << run.err();
    }
    EXPECT_EQ(fileNamesIn(out.path()),
              (std::vector<std::string>{"broken.mp4", "crashes", "leaves-a-broken-file", "linked"}));
}

// The encoder killed alone while it records (a user's kill, the OOM killer,
// a hang-up of the encoder only): the run names the signal, fails the clip
// with 1 and leaves no file. A stop signal among them is the encoder's, not
// the run's: the run got none. Killed are the real ffmpeg, and a wrapper that
// starts it as its child (no exec), which a signal ends before its child.
TEST(CaptureProgram, AnEncoderKilledFromOutsideIsNamed) {
    TempFolder out;
    const fs::path song = out / "long.wav";
    writeTestSong(song, 60.0);
    const std::string wrapper = "#!/bin/sh\necho $$ > \"$0.pid\"\nffmpeg \"$@\"\n";
    const struct {
        const char* name;
        int signal;
        bool wrapped;  // the wrapper is killed, not ffmpeg
    } cases[] = {{"SIGKILL", SIGKILL, false}, {"SIGHUP", SIGHUP, false}, {"SIGTERM", SIGTERM, true}};
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (const auto& c : cases) {
        const fs::path folder = out / c.name;
        fs::create_directories(folder);
        std::string encoder;
        if (c.wrapped) {
            writeTextFile(folder / "wrapper", wrapper);
            fs::permissions(folder / "wrapper", fs::perms::owner_all);
            encoder = "ORVALIS_FFMPEG=" + (folder / "wrapper").string() + " ";
        }
        runs.push_back(std::make_unique<RunningProgram>("exec env " + encoder + RUN +
                                                        "--clip-before 1 --clip-after 60 " + SIZE + SCENE +
                                                        song.string() + " --clip " + (folder / "clip.mp4").string()));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        const auto& c = cases[k];
        RunningProgram& run = *runs[k];
        const fs::path folder = out / c.name;
        std::vector<pid_t> encoder;
        ASSERT_TRUE(waitUntil([&] { return !(encoder = descendantsNamed(run.id(), "ffmpeg")).empty(); }, PATIENCE,
                              run.id()))
            << c.name << "\n" << run.err();
        ASSERT_EQ(encoder.size(), 1u) << c.name;
        const pid_t killed = c.wrapped ? std::stoi(readFile(folder / "wrapper.pid")) : encoder[0];
        ASSERT_EQ(::kill(killed, c.signal), 0) << c.name;
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        const auto& c = cases[k];
        RunningProgram& run = *runs[k];
        const fs::path folder = out / c.name;
        EXPECT_EQ(run.waitForExit(PATIENCE), 1) << c.name << "\n" << run.err();
        EXPECT_EQ(run.endingSignal(), 0) << c.name;
        EXPECT_NE(run.err().find("[clip] the encoder was killed by " + std::string(c.name) + "\n"), std::string::npos)
            << c.name << "\n" << run.err();
        EXPECT_EQ(run.err().find("stopped"), std::string::npos) << c.name << "\n" << run.err();
        EXPECT_EQ(linesStarting(run.out(), "[clip] FAILED " + (folder / "clip.mp4").string() + " (").size(), 1u)
            << c.name << "\n" << run.out();
        const std::vector<std::string> left =
            c.wrapped ? std::vector<std::string>{"wrapper", "wrapper.pid"} : std::vector<std::string>{};
        EXPECT_EQ(fileNamesIn(folder), left) << c.name;
    }
}

// True while `signal`, sent to the process `pid`, waits to be taken.
bool signalPending(pid_t pid, int signal) {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("ShdPnd:");
    return at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) >> (signal - 1) & 1) != 0;
}

bool hasFileStarting(const fs::path& folder, const std::string& prefix) {
    for (const std::string& name : fileNamesIn(folder))
        if (name.starts_with(prefix)) return true;
    return false;
}

// Sends SIGINT to a process group the moment a file whose name starts with
// `prefix` is made in `folder` (inotify): a program that starts another right
// after making the file gets the signal while it does.
class SigintOnCreation {
public:
    SigintOnCreation(const fs::path& folder, std::string prefix) : prefix(std::move(prefix)) {
        watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch >= 0) inotify_add_watch(watch, folder.c_str(), IN_CREATE);
        watcher = std::thread([this] { run(); });
    }
    ~SigintOnCreation() {
        over = true;
        watcher.join();
        if (watch >= 0) ::close(watch);
    }
    SigintOnCreation(const SigintOnCreation&) = delete;
    SigintOnCreation& operator=(const SigintOnCreation&) = delete;

    std::atomic<pid_t> group{0};  // set before the file can be made
    std::atomic<bool> sent{false};

private:
    void run() {
        alignas(inotify_event) char buffer[4096];
        while (!over && !sent && watch >= 0) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length && !sent;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name).starts_with(prefix) && group > 0) {
                    ::kill(-group, SIGINT);
                    sent = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    std::string prefix;
    int watch = -1;
    std::atomic<bool> over{false};
    std::thread watcher;  // last: it uses the members above
};

// A stop during a capture run ends it by its signal once the clean-up is
// done, and says what it left; each run gets its signals at a moment it
// reaches while it runs (a clip of 61 s, a review shot 12 s of play after
// the song loads), so that a stop the run ignored would show:
// - a review shot stopped before it is taken: no picture;
// - SIGINT ignored by the run's starter stays ignored: the picture is taken;
// - Ctrl-C at the terminal (SIGINT to the process group) while recording: the
//   encoder, in a group of its own, finishes a whole clip, much shorter than
//   asked, which replaces the older one and keeps its permissions;
// - SIGHUP while recording: the same, no temporary file and no encoder left;
// - SIGINT twice in a row (the second once the first was taken): one request;
// - a second request (another signal) while the clip is being finished, its
//   encoder hanging: the encoder ends, no file is left;
// - Ctrl-C the moment the clip's file is made, while its encoder starts and
//   has no group of its own yet: at most a whole clip is left, never a
//   failed one.
TEST(CaptureProgram, StopsEndTheRunByTheirSignal) {
    TempFolder out;
    const fs::path song = out / "long.wav";
    writeTestSong(song, 60.0);
    const fs::path older = out / "interrupted" / "out" / "clip.mp4";
    const std::string clip = "--clip-before 1 --clip-after 60 " + SIZE + SCENE + song.string() + " --clip ";
    const std::string reviewShot = SIZE + SCENE + song.string() + " --review-shot ";

    // One run, and the steps that signal it: each waits for its moment.
    struct Step {
        std::function<bool()> ready;
        int signal;  // 0: sent by the watch above
        bool wholeGroup;
    };
    struct Case {
        const char* name;
        std::string command;
        std::vector<Step> steps;
        int endingSignal;  // 0: the run ends with 0, by itself
    };
    const auto folder = [&](const std::string& name) { return out / name; };
    const auto encoderRuns = [&](const std::string& name) {
        // The encoder writes its process id once it runs, in its own group.
        const fs::path wrapper = folder(name) / "encoder";
        writeTextFile(wrapper, "#!/bin/sh\necho $$ > \"$0.pid\"\nexec ffmpeg \"$@\"\n");
        fs::permissions(wrapper, fs::perms::owner_all);
        return wrapper;
    };
    for (const char* name : {"review", "ignored", "interrupted", "hung-up", "twice", "second-request", "at-start"})
        fs::create_directories(out / name / "out");
    writeTextFile(older, "an older clip");
    fs::permissions(older, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path hangs = folder("second-request") / "hangs-at-the-end";
    writeTextFile(hangs, "#!/bin/sh\ncat >/dev/null\necho $$ > \"$0.pid\"\nexec sleep 600\n");
    fs::permissions(hangs, fs::perms::owner_all);
    SigintOnCreation atStart(folder("at-start") / "out", ".orv-");
    std::vector<std::unique_ptr<RunningProgram>> runs;
    std::vector<Case> cases;
    const auto songsFound = [&](size_t k) { return [&runs, k] { return countOf(runs[k]->out(), "[app] 1 songs found") > 0; }; };
    // A process id file counts once its line is written whole: the shell makes
    // the file before it writes to it, and a stop then may end it in between.
    const auto pidWritten = [](fs::path path) { return [path] { return readFile(path).ends_with('\n'); }; };
    const auto notPending = [&](size_t k, int signal) {
        return [&runs, k, signal] { return !signalPending(runs[k]->id(), signal); };
    };
    cases.push_back({"review shot, SIGTERM", "exec env " + RUN + reviewShot + (folder("review") / "out/r.png").string(),
                     {{songsFound(0), SIGTERM, false}}, SIGTERM});
    cases.push_back({"review shot, SIGINT ignored at start",
                     "trap '' INT; exec env " + RUN + reviewShot + (folder("ignored") / "out/r.png").string(),
                     {{songsFound(1), SIGINT, true}}, 0});
    cases.push_back({"clip, SIGINT to the group",
                     "exec env ORVALIS_FFMPEG=" + encoderRuns("interrupted").string() + " " + RUN + clip + older.string(),
                     {{pidWritten(folder("interrupted") / "encoder.pid"), SIGINT, true}}, SIGINT});
    cases.push_back({"clip, SIGHUP",
                     "exec env ORVALIS_FFMPEG=" + encoderRuns("hung-up").string() + " " + RUN + clip +
                         (folder("hung-up") / "out/clip.mp4").string(),
                     {{pidWritten(folder("hung-up") / "encoder.pid"), SIGHUP, false}}, SIGHUP});
    cases.push_back({"clip, SIGINT twice in a row",
                     "exec env ORVALIS_FFMPEG=" + encoderRuns("twice").string() + " " + RUN + clip +
                         (folder("twice") / "out/clip.mp4").string(),
                     {{pidWritten(folder("twice") / "encoder.pid"), SIGINT, false}, {notPending(4, SIGINT), SIGINT, false}},
                     SIGINT});
    cases.push_back({"clip, a second request",
                     "exec env ORVALIS_FFMPEG=" + hangs.string() + " " + RUN + clip +
                         (folder("second-request") / "out/clip.mp4").string(),
                     {{[&] { return hasFileStarting(folder("second-request") / "out", ".orv-"); }, SIGTERM, false},
                      {pidWritten(hangs.string() + ".pid"), SIGINT, false}},
                     SIGINT});
    cases.push_back({"clip, SIGINT as its file is made",
                     "exec env " + RUN + clip + (folder("at-start") / "out/clip.mp4").string(),
                     {{[&] { return atStart.sent.load(); }, 0, true}}, SIGINT});
    for (const Case& c : cases) runs.push_back(std::make_unique<RunningProgram>(c.command));
    atStart.group = runs.back()->id();  // the last case

    // Every run's steps, each as soon as its moment comes.
    std::vector<size_t> next(cases.size(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(PATIENCE);
    for (bool waiting = true; waiting && std::chrono::steady_clock::now() < deadline;) {
        waiting = false;
        for (size_t k = 0; k < cases.size(); ++k) {
            // A run that ended before its moment came fails below.
            if (next[k] == cases[k].steps.size() || !processAlive(runs[k]->id())) continue;
            const Step& step = cases[k].steps[next[k]];
            if (step.ready()) {
                runs[k]->sendSignal(step.signal, step.wholeGroup);
                ++next[k];
            }
            waiting = waiting || next[k] < cases[k].steps.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        RunningProgram& run = *runs[k];
        ASSERT_EQ(next[k], c.steps.size()) << c.name << ": its moment never came\n" << run.out() << run.err();
        // A stopped run ends within moments; one that ignored its stop would run on.
        EXPECT_EQ(run.waitForExit(c.endingSignal == 0 ? PATIENCE : STOPPED_PATIENCE), c.endingSignal == 0 ? 0 : -1)
            << c.name << "\n" << run.err();
        EXPECT_EQ(run.endingSignal(), c.endingSignal) << c.name << "\n" << run.err();
        EXPECT_EQ(countOf(run.out(), "FAILED"), 0) << c.name << "\n" << run.out();
    }
    const auto names = [&](const std::string& name) { return fileNamesIn(folder(name) / "out"); };
    const auto seconds = [](const fs::path& clipFile) { return std::stod("0" + probe(clipFile, "format=duration")); };
    EXPECT_TRUE(names("review").empty());
    EXPECT_NE(runs[0]->err().find("[shot] stopped: the review shot " + (folder("review") / "out/r.png").string() +
                                  " was not taken\n"),
              std::string::npos)
        << runs[0]->err();
    EXPECT_EQ(pngSize(folder("ignored") / "out/r.png"), std::make_pair(64, 36));

    // Much shorter than the 61 s asked for: the stop ended the recording. The
    // stop's one line on the clip says how long the clip is.
    EXPECT_EQ(linesStarting(runs[2]->out(), "[clip] wrote " + older.string() + " (").size(), 1u) << runs[2]->out();
    EXPECT_EQ(fs::status(older).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fileNamesIn(older.parent_path()), std::vector<std::string>{"clip.mp4"});
    const std::pair<size_t, fs::path> stoppedClips[] = {
        {2, older}, {3, folder("hung-up") / "out/clip.mp4"}, {4, folder("twice") / "out/clip.mp4"}};
    for (const auto& [k, clipFile] : stoppedClips) {
        EXPECT_EQ(fileNamesIn(clipFile.parent_path()), std::vector<std::string>{"clip.mp4"}) << cases[k].name;
        const double length = seconds(clipFile);
        EXPECT_GT(length, 0.0) << cases[k].name;
        EXPECT_LT(length, 30.0) << cases[k].name;
        const std::vector<std::string> said = linesStarting(runs[k]->err(), "[clip] ");
        const std::string early = "[clip] stopped early: " + clipFile.string() + " holds ";
        ASSERT_EQ(said.size(), 1u) << cases[k].name << "\n" << runs[k]->err();
        ASSERT_TRUE(said[0].starts_with(early)) << said[0];
        double held = 0.0, asked = 0.0;
        ASSERT_EQ(std::sscanf(said[0].c_str() + early.size(), "%lf s of the %lf s asked for", &held, &asked), 2)
            << said[0];
        EXPECT_EQ(asked, 61.0) << said[0];
        EXPECT_GT(held, 0.0) << said[0];
        EXPECT_NEAR(held, length, 0.25) << said[0];
    }
    const std::vector<std::string> leftAtStart = names("at-start");
    EXPECT_TRUE(leftAtStart.empty() || (leftAtStart == std::vector<std::string>{"clip.mp4"} &&
                                        seconds(folder("at-start") / "out/clip.mp4") > 0.0))
        << testing::PrintToString(leftAtStart);
    EXPECT_TRUE(names("second-request").empty());

    // No encoder stays behind (gone, or a zombie of a parent that does not reap).
    const pid_t encoders[] = {std::stoi(readFile(folder("hung-up") / "encoder.pid")),
                              std::stoi(readFile(hangs.string() + ".pid"))};
    for (const pid_t encoder : encoders) EXPECT_TRUE(waitUntil([&] { return !processAlive(encoder); }, 60)) << encoder;
}

// A hard stop while a clip is recorded: Ctrl-\ (SIGQUIT to the group) at
// any time, or a second request while the clean-up waits for an encoder that
// hangs. The run ends at once by that signal, with the encoder ended and its
// unfinished file removed, and says what it left: an older clip kept, or
// nothing written.
TEST(CaptureProgram, HardStopsEndTheEncoderAndSaySo) {
    TempFolder out;
    const fs::path song = out / "long.wav";
    writeTestSong(song, 60.0);
    const std::string clip = "--clip-before 1 --clip-after 60 " + SIZE + SCENE + song.string() + " --clip ";
    // Encoders that write their process id once they run: ffmpeg, and one
    // that takes the frames and then hangs instead of finishing.
    const std::string runs = "#!/bin/sh\necho $$ > \"$0.pid\"\nexec ffmpeg \"$@\"\n";
    const std::string hangs = "#!/bin/sh\ncat >/dev/null\necho $$ > \"$0.pid\"\nexec sleep 600\n";
    const struct {
        const char* name;
        const std::string& encoder;
        bool older;                // an older clip stands at the name
        std::vector<int> signals;  // the first once the encoder runs (or records), the next once it hangs
        std::string left;          // what the run says it left
    } cases[] = {
        {"quit", runs, true, {SIGQUIT}, "nothing recorded, the old clip %s is kept"},
        {"quit-new", runs, false, {SIGQUIT}, "nothing recorded, %s not written"},
        {"second-request", hangs, true, {SIGTERM, SIGINT}, "nothing recorded, the old clip %s is kept"},
    };
    std::vector<std::unique_ptr<RunningProgram>> programs;
    for (const auto& c : cases) {
        fs::create_directories(out / c.name / "out");
        writeTextFile(out / c.name / "encoder", c.encoder);
        fs::permissions(out / c.name / "encoder", fs::perms::owner_all);
        if (c.older) writeTextFile(out / c.name / "out/clip.mp4", "an older clip");
        // No core file of the game: SIGQUIT's default action makes one.
        programs.push_back(std::make_unique<RunningProgram>("ulimit -c 0; exec env ORVALIS_FFMPEG=" +
                                                            (out / c.name / "encoder").string() + " " + RUN + clip +
                                                            (out / c.name / "out/clip.mp4").string()));
    }
    // The encoder's process id, once its line is written whole; 0 before.
    const auto encoderOf = [&](size_t k) -> pid_t {
        const std::string id = readFile(out / cases[k].name / "encoder.pid");
        return id.ends_with('\n') ? std::stoi(id) : 0;
    };
    std::vector<size_t> sent(std::size(cases), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(PATIENCE);
    for (bool waiting = true; waiting && std::chrono::steady_clock::now() < deadline;) {
        waiting = false;
        for (size_t k = 0; k < std::size(cases); ++k) {
            const auto& c = cases[k];
            // A run that ended before its moment came fails below.
            if (sent[k] == c.signals.size() || !processAlive(programs[k]->id())) continue;
            // A second request waits for the hang; a first one comes while recording.
            const bool ready = c.signals.size() == 1 || sent[k] == 1 ? encoderOf(k) > 0
                                                                     : hasFileStarting(out / c.name / "out", ".orv-");
            // Ctrl-\ reaches the group; a second request comes from a script, to the game alone.
            if (ready) programs[k]->sendSignal(c.signals[sent[k]++], c.signals.size() == 1);
            waiting = waiting || sent[k] < c.signals.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        RunningProgram& run = *programs[k];
        const fs::path target = out / c.name / "out/clip.mp4";
        ASSERT_EQ(sent[k], c.signals.size()) << c.name << ": its moment never came\n" << run.out() << run.err();
        EXPECT_EQ(run.waitForExit(STOPPED_PATIENCE), -1) << c.name << "\n" << run.err();
        EXPECT_EQ(run.endingSignal(), c.signals.back()) << c.name << "\n" << run.err();
        char line[1024];
        std::snprintf(line, sizeof line, ("[clip] stopped at once: " + c.left + "\n").c_str(), target.c_str());
        EXPECT_EQ(countOf(run.err(), line), 1) << c.name << "\n" << run.err();
        EXPECT_EQ(countOf(run.out(), "[clip] wrote"), 0) << c.name << "\n" << run.out();
        EXPECT_EQ(fileNamesIn(target.parent_path()),
                  c.older ? std::vector<std::string>{"clip.mp4"} : std::vector<std::string>{})
            << c.name;
        if (c.older) {
            EXPECT_EQ(readFile(target), "an older clip") << c.name;
        }
        const pid_t encoder = encoderOf(k);
        EXPECT_TRUE(waitUntil([&] { return !processAlive(encoder); }, 60)) << c.name << ": " << encoder;
    }
}

TEST(CaptureProgram, RunsThatCannotCapture) {
    TempFolder out;
    writeTextFile(out / "bad.wav", "not audio");
    std::string text, err;
    // Nothing loadable: missing files, or files that never load.
    for (const std::string& songsArg : {(out / "missing.wav").string(), (out / "bad.wav").string()}) {
        EXPECT_EQ(runProgram(RUN + SIZE + "--shots " + (out / "x").string() + " 2 " + songsArg, PATIENCE, text, err),
                  1)
            << songsArg;
        EXPECT_NE(err.find("[capture] no song could be loaded\n"), std::string::npos) << err;
    }
    // No shot wanted: the run ends as soon as a song plays, without a picture.
    EXPECT_EQ(runProgram(RUN + SIZE + "--shots " + (out / "zero").string() + " 0 " + songs().a.string(), PATIENCE,
                         text, err),
              0);
    EXPECT_FALSE(fs::exists(out / "zero00.png"));
    // A song this user may not read says so (root reads any file: the run is nobody's then).
    fs::permissions(out.path(), fs::perms::all);
    writeTestSong(out / "locked.wav", 3.0);
    fs::permissions(out / "locked.wav", fs::perms::none);
    std::string asUser;
    if (geteuid() == 0) {
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups env ";
        // The display's key, which only root may read where it is.
        if (const char* key = std::getenv("XAUTHORITY")) {
            fs::copy_file(key, out / "display-key");
            fs::permissions(out / "display-key", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            asUser += "XAUTHORITY=" + (out / "display-key").string() + " ";
        }
    }
    EXPECT_EQ(runProgram(asUser + RUN + SIZE + "--shots " + (out / "x").string() + " 1 " + (out / "locked.wav").string(),
                         PATIENCE, text, err),
              1);
    EXPECT_NE(err.find("[library] cannot read " + (out / "locked.wav").string() + ": " + std::strerror(EACCES) + "\n"),
              std::string::npos)
        << err;
}

// A capture whose output cannot be written, whose clip has no encoder to run
// (none on the search path, or ORVALIS_FFMPEG naming a file that cannot be
// run), or whose clip name says a format that cannot hold the clip (.webm,
// .gif, .mp3), fails at start, before it loads a song or draws a frame, with
// the reason in the words of the failed write's line: a missing folder (the
// name printed with what would act on a terminal as '?'), a file where the
// folder should be, a missing folder of a review shot, a planted link that the
// writer would refuse, a descriptor open for reading (/dev/fd/3 with 3<file);
// a clip written in place (an old clip that may be written in a read-only
// folder, by an ordinary user) whose temporary folder is missing or
// read-only, named in the line.
TEST(CaptureProgram, OutputsThatCannotBeWrittenFailAtStart) {
    TempFolder out;
    writeTextFile(out / "a-file", "");
    struct Case {
        std::string arguments, line;
        std::string before = "";  // what the command starts with
    };
    std::vector<Case> cases = {
        {"--clip " + (out / "clips/first.mp4").string(),
         "[clip] could not write " + (out / "clips/first.mp4").string() + ": No such file or directory\n"},
        {"--shots " + shellQuote("/nonexistent-folder/" + HOSTILE_TITLE) + " 1",
         "[shot] could not write /nonexistent-folder/" + HOSTILE_TITLE_PRINTED + "00.png: No such file or directory\n"},
        {"--shots " + (out / "a-file/s").string() + " 1",
         "[shot] could not write " + (out / "a-file/s00.png").string() + ": Not a directory\n"},
        {"--review-shot " + (out / "shots/r.png").string(),
         "[shot] could not write " + (out / "shots/r.png").string() + ": No such file or directory\n"},
    };
    // Another user's link planted in a sticky folder that everyone may write,
    // which the writer refuses to follow (giving a link away takes root).
    if (geteuid() == 0) {
        fs::create_directory(out / "shared");
        fs::permissions(out / "shared", fs::perms::all | fs::perms::sticky_bit);
        fs::create_symlink(out / "a-file", out / "shared/r.png");
        ASSERT_EQ(lchown((out / "shared/r.png").c_str(), 65534, 65534), 0);
        cases.push_back({"--review-shot " + (out / "shared/r.png").string(),
                         "[shot] could not write " + (out / "shared/r.png").string() + ": Permission denied\n"});
    }
    const std::string clip = " --clip " + (out / "c.mp4").string();
    // A name whose format cannot hold H.264 video with AAC sound, before any other check.
    for (const char* name : {"clip.webm", "clip.GIF", "clips/clip.mp3"})
        cases.push_back({"--clip " + (out / name).string(),
                         clipNameRefusal((out / name).string()),
                         "env -u ORVALIS_FFMPEG PATH=/nonexistent "});
    cases.push_back({clip, "[clip] ffmpeg not found\n", "env -u ORVALIS_FFMPEG PATH=/nonexistent "});
    for (const auto& [encoder, error] : {std::pair{(out / "a-file").string(), EACCES},
                                         std::pair{(out / "none/ffmpeg").string(), ENOENT},
                                         std::pair{std::string("no-such-encoder"), ENOENT}})
        cases.push_back({clip, "[clip] cannot run " + encoder + " (ORVALIS_FFMPEG): " + std::strerror(error) + "\n",
                         "ORVALIS_FFMPEG=" + encoder + " "});
    // A descriptor of the program's that is open for reading only.
    cases.push_back({"--review-shot /dev/fd/3",
                     "[shot] could not write /dev/fd/3: " + std::string(std::strerror(EBADF)) + "\n",
                     "exec 3<" + (out / "a-file").string() + " env "});
    // Root writes into any folder: the in-place runs are nobody's then.
    fs::permissions(out.path(), fs::perms::all);
    fs::create_directories(out / "read-only");
    fs::create_directories(out / "closed-tmp");
    writeTextFile(out / "read-only/old.mp4", "an older clip");
    fs::permissions(out / "read-only/old.mp4", fs::perms::all);
    for (const char* folder : {"read-only", "closed-tmp"})
        fs::permissions(out / folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    for (const char* tmp : {"missing-tmp", "closed-tmp"})
        cases.push_back({"--clip " + (out / "read-only/old.mp4").string(),
                         "[clip] could not write " + (out / "read-only/old.mp4").string() +
                             " through the temporary folder " + (out / tmp).string() + ": " +
                             std::strerror(tmp == std::string("missing-tmp") ? ENOENT : EACCES) + "\n",
                         "exec " + asUser + "env TMPDIR=" + (out / tmp).string() + " "});
    for (const auto& c : cases) {
        std::string text, err;
        EXPECT_EQ(runProgram(c.before + RUN + SIZE + c.arguments + " " + songs().a.string(), PATIENCE, text, err), 1)
            << c.arguments;
        EXPECT_EQ(err, c.line) << c.arguments;
        EXPECT_TRUE(linesStarting(text, "[app] ").empty()) << text;
    }
    EXPECT_EQ(readFile(out / "a-file"), "");
    EXPECT_EQ(readFile(out / "read-only/old.mp4"), "an older clip");
    EXPECT_EQ(fileNamesIn(out.path()).front(), "a-file");
}

// Every name for which ffmpeg writes one file of H.264 video and AAC sound
// gives a whole clip of the asked length, in any letter case; some through a
// FIFO read to its end too, the MP4 family fragmented there. Names that hold
// no such clip are refused before a song loads, nothing written.
TEST(CaptureProgram, EveryNameFfmpegWritesAClipUnder) {
    TempFolder out;
    const std::string clipRun = RUN + SIZE + SCENE + "--clip-before 0.5 --clip-after 1 ";
    const std::string song = " " + songs().four.string();
    struct Case {
        std::string name;
        bool fifo = false;
    };
    std::vector<Case> accepted;
    for (const char* name : {"c.mp4", "c.M4V", "c.m4a", "c.m4b", "c.mov", "c.3gp", "c.3g2", "c.psp", "c.f4v",
                             "c.ismv", "c.isma", "c.mkv", "c.mka", "c.ts", "c.M2TS", "c.mts", "c.m2t", "c.avi",
                             "c.flv", "c.nut", "c.asf", "c.WMV", "c.wma"})
        accepted.push_back({name});
    for (const char* name : {"f.3gp", "f.MOV", "f.f4v", "f.m4a", "f.m2ts", "f.wmv"}) accepted.push_back({name, true});
    // A few runs at a time: each draws its frames in software.
    constexpr size_t AT_ONCE = 4;
    for (size_t first = 0; first < accepted.size(); first += AT_ONCE) {
        std::vector<std::unique_ptr<RunningProgram>> runs;
        const size_t end = std::min(first + AT_ONCE, accepted.size());
        for (size_t k = first; k < end; ++k) {
            const Case& c = accepted[k];
            const std::string path = shellQuote((out / c.name).string());
            if (!c.fifo) {
                runs.push_back(std::make_unique<RunningProgram>(clipRun + "--clip " + path + song));
                continue;
            }
            ASSERT_EQ(mkfifo((out / c.name).c_str(), 0600), 0);
            runs.push_back(std::make_unique<RunningProgram>(readToTheEnd(out / c.name, out / ("read-" + c.name),
                                                                         clipRun + "--clip " + path + song)));
        }
        for (size_t k = first; k < end; ++k) {
            const Case& c = accepted[k];
            RunningProgram& run = *runs[k - first];
            EXPECT_EQ(run.waitForExit(PATIENCE), 0) << c.name << "\n" << run.err();
            EXPECT_EQ(countOf(run.out(), "[clip] wrote " + (out / c.name).string() + " ("), 1)
                << c.name << "\n" << run.out() << run.err();
            const fs::path clip = out / (c.fifo ? "read-" + c.name : c.name);
            EXPECT_EQ(codecsIn(clip), "aac,h264") << c.name;
            EXPECT_EQ(decodingErrors(clip), "") << c.name;
            // Every frame decodes; a stream's header (ASF, Matroska) gives no length.
            const std::string frames = probe(clip, "stream=nb_read_frames", "-count_frames -select_streams v");
            EXPECT_NEAR(std::stod("0" + frames) / 60, 1.5, 0.1) << c.name;
            if (!c.fifo) {
                EXPECT_NEAR(std::stod("0" + probe(clip, "format=duration")), 1.5, 0.1) << c.name;
            }
        }
    }
    // Only the clips and the FIFOs with what was read from them.
    EXPECT_EQ(fileNamesIn(out.path()).size(), accepted.size() + 6);

    TempFolder refused;
    std::string text, err;
    // Formats that hold neither codec, raw streams of one, images, sound
    // alone, playlists written as many files, WTV (whose sound ffmpeg cannot
    // read back), and names ffmpeg knows no format for.
    for (const char* name : {"c.webm", "c.GIF", "c.mp3", "c.wav", "c.png", "c.jpg", "c.mpg", "c.vob", "c.ogv",
                             "c.mxf", "c.rm", "c.roq", "c.h264", "c.yuv", "c.al", "c.m3u8", "c.mpd", "c.wtv",
                             "c.mp4.part", "c.", "c.qt"}) {
        const std::string path = (refused / name).string();
        EXPECT_EQ(runProgram(clipRun + "--clip " + shellQuote(path) + song, PATIENCE, text, err), 1) << name;
        EXPECT_EQ(err, clipNameRefusal(path)) << name;
        EXPECT_TRUE(linesStarting(text, "[app] ").empty()) << text;
    }
    EXPECT_TRUE(fileNamesIn(refused.path()).empty());
}

// Songs shorter than the 12 s lead-in: each capture mode takes its picture
// on the song's first play, at its latest moment at the latest, without
// starting it again. The plain shot's prefix is 600 characters long (the
// name is never cut short). The last run's shot cannot be written: a folder
// stands in the picture's place; it ends with 1 and leaves nothing behind.
TEST(CaptureProgram, ShortSongsAndUnwritableShots) {
    TempFolder out;
    fs::path deep = out.path();
    while (deep.string().size() < 600 - 101) deep /= std::string(100, 'd');
    fs::create_directories(deep);
    const std::string longPrefix = (deep / std::string(600 - deep.string().size() - 1, 's')).string();
    ASSERT_EQ(longPrefix.size(), 600u);
    fs::create_directories(out / "in-the-way00.png");
    const std::string six = SCENE + songs().six.string();
    RunningProgram runs[] = {
        RunningProgram(RUN + SIZE + "--shots " + longPrefix + " 1" + six),
        RunningProgram(RUN + SIZE + "--phase-shots " + (out / "p").string() + six),
        RunningProgram(RUN + SIZE + "--review-shot " + (out / "r.png").string() + six),
        RunningProgram(RUN + SIZE + "--shots " + (out / "in-the-way").string() + " 1" + six),
    };
    const std::string pictures[] = {longPrefix + "00.png", (out / "p00.png").string(), (out / "r.png").string()};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(runs[k].waitForExit(PATIENCE), 0) << runs[k].err();
        EXPECT_EQ(linesStarting(runs[k].out(), "[app] now playing: ").size(), 1u) << runs[k].out();
        EXPECT_EQ(linesStarting(runs[k].out(), "[shot] " + pictures[k] + "  <- ").size(), 1u) << runs[k].out();
        EXPECT_EQ(pngSize(pictures[k]), std::make_pair(64, 36));
    }
    EXPECT_EQ(fileNamesIn(deep), std::vector<std::string>{fs::path(pictures[0]).filename().string()});
    EXPECT_EQ(runs[3].waitForExit(PATIENCE), 1);
    EXPECT_NE(runs[3].err().find("[shot] could not write " + (out / "in-the-way00.png").string() + ": " +
                                 std::strerror(EISDIR) + "\n"),
              std::string::npos)
        << runs[3].err();
    EXPECT_TRUE(linesStarting(runs[3].out(), "[shot] ").empty());
    EXPECT_TRUE(fs::is_empty(out / "in-the-way00.png"));
    EXPECT_EQ(fileNamesIn(out.path()),
              (std::vector<std::string>{std::string(100, 'd'), "in-the-way00.png", "p00.png", "r.png"}));
}

// A shot or a clip whose name is a FIFO (opened as a shell's "> name" opens
// it) waits for its reader: a reader that comes during the wait gets the whole
// review shot; a stop during the wait ends it: the run says what was not
// written and ends by the signal, the FIFO as it was. Each run is seen waiting
// at the FIFO, after the line that comes before it, before its reader comes or
// its stop is sent.
TEST(CaptureProgram, AStopEndsTheWaitForAFifosReader) {
    TempFolder out;
    const std::string review = (out / "review.png").string(), clip = (out / "clip.mp4").string(),
                      read = (out / "read.png").string();
    const struct {
        std::string arguments;
        const char* before;  // a line printed before the output is written
        std::string line;    // what the stop says; none: a reader comes
    } cases[] = {
        {"--review-shot " + review + " " + songs().a.string(), "[app] now playing: ",
         "[shot] stopped: the review shot " + review + " was not taken\n"},
        {"--clip-before 1 --clip-after 2 --clip " + clip + " " + songs().clicks.string(), "[clip] first drop at ",
         "[clip] stopped before the recording began: " + clip + " not written\n"},
        {"--review-shot " + read + " " + songs().a.string(), "[app] now playing: ", ""},
    };
    for (const std::string& fifo : {review, clip, read}) ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (const auto& c : cases)
        runs.push_back(std::make_unique<RunningProgram>("exec env " + RUN + SIZE + SCENE + c.arguments));
    for (size_t k = 0; k < runs.size(); ++k) {
        RunningProgram& run = *runs[k];
        ASSERT_TRUE(run.waitForOutput(cases[k].before, PATIENCE)) << cases[k].arguments << "\n" << run.err();
        ASSERT_TRUE(waitForSleepInOpenOrPause(run.id(), PATIENCE)) << cases[k].arguments << "\n" << run.err();
        if (!cases[k].line.empty()) run.sendSignal(SIGINT, true);
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        RunningProgram& run = *runs[k];
        if (cases[k].line.empty()) continue;
        // A run that kept waiting would end only at the deadline.
        EXPECT_EQ(run.waitForExit(STOPPED_PATIENCE), -1) << cases[k].arguments;
        EXPECT_EQ(run.endingSignal(), SIGINT) << cases[k].arguments << "\n" << run.err();
        EXPECT_EQ(run.err(), cases[k].line) << cases[k].arguments;
    }
    // The reader that came.
    RunningProgram& reading = *runs[2];
    const std::string picture = readFifoOnceOpened(read, reading.id(), STOPPED_PATIENCE);
    EXPECT_EQ(reading.waitForExit(STOPPED_PATIENCE), 0) << reading.err();
    writeTextFile(out / "received.png", picture);
    EXPECT_EQ(pngSize(out / "received.png"), std::make_pair(64, 36)) << picture.size() << " bytes";
    // A whole PNG ends with its IEND chunk.
    EXPECT_TRUE(picture.ends_with(std::string("IEND\xae\x42\x60\x82", 8))) << picture.size() << " bytes";
    EXPECT_EQ(linesStarting(reading.out(), "[shot] " + read + "  <- ").size(), 1u) << reading.out();
    EXPECT_EQ(fileNamesIn(out.path()),
              (std::vector<std::string>{"clip.mp4", "read.png", "received.png", "review.png"}));
    EXPECT_TRUE(fs::is_fifo(review) && fs::is_fifo(clip) && fs::is_fifo(read));
}

// A stop that comes during the run's start-up, before any song is looked for
// (here while the sound device, a FIFO for SDL's disk driver, waits for its
// reader), finds no songs and says what it stopped: not the finding of songs.
TEST(CaptureProgram, AStopBeforeTheSongsAreLookedFor) {
    TempFolder out;
    const fs::path device = out / "device";
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    const std::string shot = (out / "r.png").string();
    RunningProgram run("exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + device.string() + " " + GAME +
                       " --hidden --seed 5 " + SIZE + SCENE + "--review-shot " + shot + " " + songs().a.string());
    ASSERT_TRUE(waitForSleepInOpenOrPause(run.id(), PATIENCE)) << run.err();
    run.sendSignal(SIGTERM, false);
    readFifoOnceOpened(device, run.id(), STOPPED_PATIENCE);
    EXPECT_EQ(run.waitForExit(STOPPED_PATIENCE), -1) << run.err();
    EXPECT_EQ(run.endingSignal(), SIGTERM) << run.err();
    EXPECT_EQ(run.out(), "");
    EXPECT_NE(run.err().find("[shot] stopped: the review shot " + shot + " was not taken\n"), std::string::npos)
        << run.err();
    EXPECT_FALSE(fs::exists(shot));
}

// A shot's reader that leaves early (`head -c 10 s00.png` on a FIFO there)
// fails that shot alone: the run says so, as of any shot it could not write,
// takes the next one and ends with 1; it is no closed standard output, which
// would stop the run. The reader here is this test: it lets the pipe hold one
// page, so that the picture is still being written when it leaves.
TEST(CaptureProgram, AShotsReaderThatLeavesFailsThatShotAlone) {
    TempFolder out;
    const fs::path fifo = out / "s00.png", next = out / "s01.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
    RunningProgram run("exec env " + RUN + SIZE + "--in-order --shot-time 5 --shots " + (out / "s").string() + " 2 " +
                       SCENE + songs().a.string() + " " + songs().b.string());
    // The picture's first bytes, once they come.
    pollfd ready{reader, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(PATIENCE);
    while (::poll(&ready, 1, 100) == 0 && std::chrono::steady_clock::now() < deadline) {
    }
    char first[10];
    EXPECT_EQ(::read(reader, first, sizeof first), 10) << run.err();
    ::close(reader);
    EXPECT_EQ(run.waitForExit(PATIENCE), 1) << run.err();
    EXPECT_EQ(run.endingSignal(), 0);
    EXPECT_EQ(countOf(run.err(), "[shot] could not write " + fifo.string() + ": " + std::strerror(EPIPE) + "\n"), 1)
        << run.err();
    EXPECT_EQ(run.err().find("stopped"), std::string::npos) << run.err();
    EXPECT_TRUE(linesStarting(run.out(), "[shot] " + fifo.string()).empty()) << run.out();
    EXPECT_EQ(linesStarting(run.out(), "[shot] " + next.string() + "  <- ").size(), 1u) << run.out();
    // More than the pipe held: the reader left while the picture was written.
    EXPECT_GT(fs::file_size(next), 4096u);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A clip's reader that leaves early (`--clip /dev/stdout | head -c 1000`)
// fails the clip, although ffmpeg, whose last writes alone failed, may end
// with 0: the run says that it could not write the clip and ends with 1. The
// reader here is this test, on a FIFO that the run's standard output opens: it
// lets the pipe hold one page, takes 1,000 bytes and leaves.
TEST(CaptureProgram, AClipsReaderThatLeavesFailsTheClip) {
    TempFolder out;
    const fs::path fifo = out / "reader";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
    RunningProgram run("exec env " + RUN + "--clip-before 1 --clip-after 2 " + SIZE + SCENE +
                       songs().clicks.string() + " --clip /dev/stdout > " + fifo.string());
    size_t taken = 0;
    char bytes[1000];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(PATIENCE);
    while (taken < sizeof bytes && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{reader, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t got = ::read(reader, bytes + taken, sizeof bytes - taken);
        if (got > 0) taken += static_cast<size_t>(got);
    }
    ::close(reader);
    EXPECT_EQ(taken, sizeof bytes) << run.err();
    EXPECT_EQ(run.waitForExit(PATIENCE), 1) << run.err();
    EXPECT_EQ(run.endingSignal(), 0);
    EXPECT_EQ(countOf(run.err(), "[clip] could not write /dev/stdout: " + std::string(std::strerror(EPIPE)) + "\n"), 1)
        << run.err();
    EXPECT_EQ(countOf(run.err(), "[clip] FAILED /dev/stdout ("), 1) << run.err();
    EXPECT_EQ(run.err().find("stopped"), std::string::npos) << run.err();
}

// A stop while a clip recorded to its end is finished (its encoder, given
// every frame, still encoding) leaves that clip whole, and the run does not
// call it stopped early; it ends by the signal.
TEST(CaptureProgram, AStopWhileAWholeClipIsFinished) {
    TempFolder out;
    const fs::path encoder = out / "encodes-when-told", clip = out / "clip.mp4";
    // Takes every frame, says so, and encodes them once the test says so.
    writeTextFile(encoder, "#!/bin/sh\ncat > \"$0.frames\"\necho > \"$0.taken\"\n"
                           "while [ ! -e \"$0.go\" ]; do sleep 0.05; done\nexec ffmpeg \"$@\" < \"$0.frames\"\n");
    fs::permissions(encoder, fs::perms::owner_all);
    RunningProgram run("exec env ORVALIS_FFMPEG=" + encoder.string() + " " + RUN + "--clip-before 1 --clip-after 2 " +
                       SIZE + SCENE + songs().clicks.string() + " --clip " + clip.string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(PATIENCE);
    while (!fs::exists(encoder.string() + ".taken") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(encoder.string() + ".taken")) << run.err();
    run.sendSignal(SIGINT, false);
    while (signalPending(run.id(), SIGINT) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    writeTextFile(encoder.string() + ".go", "");
    EXPECT_EQ(run.waitForExit(STOPPED_PATIENCE), -1) << run.err();
    EXPECT_EQ(run.endingSignal(), SIGINT) << run.err();
    EXPECT_EQ(linesStarting(run.out(), "[clip] wrote " + clip.string() + " (").size(), 1u) << run.out();
    EXPECT_EQ(run.err().find("stopped"), std::string::npos) << run.err();
    EXPECT_NEAR(std::stod("0" + probe(clip, "format=duration")), 3.0, 0.1);
}

// A clip whose old file may be written but whose folder takes no new file (a
// read-only folder) is recorded in the system's temporary folder, in a file
// of the user's alone, and copied in place:
// - on a full disk the old clip stays byte for byte, and the run fails saying why;
// - with room the old clip is replaced, the same file;
// - stopped twice while the encoder hangs, the run ends at once, the old clip
//   as it was.
// Nothing stays in the temporary folders. The runs are nobody's (root may
// write into any folder), on disks of their own.
TEST(CaptureProgram, AClipWrittenInPlaceKeepsTheOldOneOnAFullDisk) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting and another user take root";
    TempFolder outer;
    fs::permissions(outer.path(), fs::perms::all);
    // What nobody reads: the song, the display's key. The encoder notes the
    // file it was given; the other one says it started, and hangs once its
    // input ends.
    fs::copy_file(songs().clicks, outer / "clicks.wav");
    std::string display;
    if (const char* key = std::getenv("XAUTHORITY")) {
        fs::copy_file(key, outer / "xauthority");
        display = "XAUTHORITY=" + (outer / "xauthority").string() + " ";
    }
    for (const char* file : {"clicks.wav", "xauthority"})
        if (fs::exists(outer / file)) fs::permissions(outer / file, fs::perms::owner_all | fs::perms::others_read);
    const fs::path encoder = outer / "encoder", hangs = outer / "hangs-at-the-end";
    writeTextFile(encoder, "#!/bin/sh\nfor last; do :; done\nstat -c '%a %U %n' \"${last#file:}\" >> \"$0.seen\"\n"
                           "exec ffmpeg \"$@\"\n");
    writeTextFile(hangs, "#!/bin/sh\necho > \"$0.started\"\ncat >/dev/null\necho $$ > \"$0.pid\"\nexec sleep 600\n");
    for (const fs::path& program : {encoder, hangs}) fs::permissions(program, fs::perms::all);
    const struct {
        const char* disk;
        bool full;
        fs::path encoder;
        int status;  // -1: stopped
    } cases[] = {
        {"full", true, encoder, 1},
        {"roomy", false, encoder, 0},
        {"stopped", false, hangs, -1},
    };
    for (const auto& c : cases) {
        fs::create_directories(outer / "tmp" / c.disk);
        fs::permissions(outer / "tmp" / c.disk, fs::perms::all | fs::perms::sticky_bit);
    }
    const int answer = withOwnMounts([&] {
        std::vector<std::unique_ptr<RunningProgram>> runs;
        std::vector<ino_t> inodes;
        for (const auto& c : cases) {
            const fs::path disk = outer / c.disk, clip = disk / "read-only/old.mp4";
            fs::create_directory(disk);
            ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, c.full ? "size=256k,mode=0755" : "size=8m,mode=0755"),
                      0)
                << std::strerror(errno);
            fs::create_directory(disk / "read-only");
            writeTextFile(clip, "an older clip");
            chmod(clip.c_str(), 0666);
            chmod((disk / "read-only").c_str(), 0555);
            if (c.full) fillDisk(disk);
            struct stat was {};
            ASSERT_EQ(stat(clip.c_str(), &was), 0);
            inodes.push_back(was.st_ino);
            runs.push_back(std::make_unique<RunningProgram>(
                "exec setpriv --reuid=65534 --regid=65534 --clear-groups env TMPDIR=" +
                (outer / "tmp" / c.disk).string() + " ORVALIS_FFMPEG=" + c.encoder.string() + " " + display + RUN +
                SIZE + SCENE + (outer / "clicks.wav").string() + " --clip-before 1 --clip-after 2 --clip " +
                clip.string()));
        }
        // The stopped run: a request once its encoder runs, a second one
        // while the encoder hangs.
        RunningProgram& stopped = *runs[2];
        for (const char* moment : {".started", ".pid"}) {
            ASSERT_TRUE(waitUntil([&] { return readFile(hangs.string() + moment).ends_with('\n'); }, PATIENCE,
                                  stopped.id()))
                << moment << "\n" << stopped.err();
            stopped.sendSignal(moment == std::string(".started") ? SIGTERM : SIGINT, false);
        }

        for (size_t k = 0; k < runs.size(); ++k) {
            const auto& c = cases[k];
            RunningProgram& run = *runs[k];
            const fs::path clip = outer / c.disk / "read-only/old.mp4";
            EXPECT_EQ(run.waitForExit(c.status < 0 ? STOPPED_PATIENCE : PATIENCE), c.status) << c.disk << run.err();
            EXPECT_EQ(run.endingSignal(), c.status < 0 ? SIGINT : 0) << c.disk;
            if (c.status == 0) {
                EXPECT_EQ(linesStarting(run.out(), "[clip] wrote " + clip.string() + " (").size(), 1u) << run.out();
                EXPECT_NEAR(std::stod("0" + probe(clip, "format=duration")), 3.0, 0.1);
            } else {
                EXPECT_EQ(readFile(clip), "an older clip") << c.disk;
            }
            struct stat is {};
            ASSERT_EQ(stat(clip.c_str(), &is), 0);
            EXPECT_EQ(is.st_ino, inodes[k]) << c.disk;
            EXPECT_EQ(fileNamesIn(clip.parent_path()), std::vector<std::string>{"old.mp4"}) << c.disk;
            EXPECT_TRUE(fs::is_empty(outer / "tmp" / c.disk)) << c.disk;
        }
        EXPECT_NE(runs[0]->err().find("[clip] could not write " + (outer / "full/read-only/old.mp4").string() + ": " +
                                      std::strerror(ENOSPC) + "\n"),
                  std::string::npos)
            << runs[0]->err();
        EXPECT_EQ(linesStarting(runs[0]->out(), "[clip] FAILED " + (outer / "full/read-only/old.mp4").string() + " (")
                      .size(),
                  1u)
            << runs[0]->out();
    });
    if (answer == 2) GTEST_SKIP() << "no mount namespace of its own for this test";
    EXPECT_EQ(answer, 0) << "see the failures above";
    // Each encoder was given a file of nobody's alone, under a name of its own
    // in the temporary folder; the hanging one ended with the run.
    const std::string seen = readFile(encoder.string() + ".seen");
    EXPECT_TRUE(std::regex_match(seen, std::regex("600 nobody " + (outer / "tmp").string() +
                                                  "/(full|roomy)/\\.orv-[a-z0-9]{12}\\.tmp\\.mp4\n"
                                                  "600 nobody " + (outer / "tmp").string() +
                                                  "/(full|roomy)/\\.orv-[a-z0-9]{12}\\.tmp\\.mp4\n")))
        << seen;
    const pid_t hung = std::atoi(readFile(hangs.string() + ".pid").c_str());
    EXPECT_TRUE(hung > 0 && waitUntil([&] { return !processAlive(hung); }, 60)) << hung;
}

// Lines that scripts read lost on a full standard output (/dev/full): the run
// ends with 1 and says why at the line that was lost, its picture or clip
// written all the same; a run without such a line that lost others ends with
// 1 too, though no reason was kept (each line was lost as it was printed).
TEST(CaptureProgram, LinesLostOnAFullOutputFailTheRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempFolder out;
    const std::string full = std::string(": ") + std::strerror(ENOSPC) + "\n";
    const struct {
        std::string arguments;
        std::string line;
        fs::path written;
    } cases[] = {
        {"--review-shot " + (out / "r.png").string() + " " + songs().a.string(),
         "[shot] could not write to standard output" + full, out / "r.png"},
        {"--shots " + (out / "s").string() + " 1 " + songs().a.string(),
         "[shot] could not write to standard output" + full, out / "s00.png"},
        {"--clip-before 1 --clip-after 2 --clip " + (out / "c.mp4").string() + " " + songs().clicks.string(),
         "[clip] could not write to standard output" + full, out / "c.mp4"},
        {"--shots " + (out / "z").string() + " 0 " + songs().a.string(),
         "[app] could not write to standard output\n", ""},
    };
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (const auto& c : cases)
        runs.push_back(std::make_unique<RunningProgram>(RUN + SIZE + SCENE + c.arguments + " >/dev/full"));
    for (size_t k = 0; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k]->waitForExit(PATIENCE), 1) << cases[k].arguments << "\n" << runs[k]->err();
        EXPECT_EQ(countOf(runs[k]->err(), cases[k].line), 1) << cases[k].arguments << "\n" << runs[k]->err();
        if (!cases[k].written.empty()) {
            EXPECT_GT(fs::file_size(cases[k].written), 0u) << cases[k].arguments;
        }
    }
}

// A review shot or clip written to standard output, under any name that
// opens it, or a file also named by "> name", holds the picture or clip
// alone: the run's lines go to standard error.
TEST(CaptureProgram, AnOutputOnStandardOutputIsAlone) {
    TempFolder out;
    const std::string named = (out / "named.png").string(), clip = (out / "c.mp4").string(),
                      piped = (out / "piped.mp4").string();
    const std::string clipSpan = "--clip-before 1 --clip-after 2 --clip";
    const struct {
        std::string option, name;
        std::string redirect;  // "> redirect" too; "": the output is in standard output
        fs::path song;
        std::string pipe = "";  // where standard output goes through a pipe instead
    } cases[] = {
        {"--review-shot", "/dev/stdout", "", songs().a},
        {"--review-shot", "/dev/fd/1", "", songs().a},
        {"--review-shot", "/proc/self/fd/1", "", songs().a},
        {"--review-shot", named, named, songs().a},
        {clipSpan, clip, clip, songs().clicks},
        // A name that says no format is an MP4, fragmented where it cannot be sought.
        {clipSpan, "/dev/stdout", "", songs().clicks},
        {clipSpan, "/dev/stdout", "", songs().clicks, piped},
    };
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (const auto& c : cases)
        // The run's own status, not the reader's.
        runs.push_back(std::make_unique<RunningProgram>(
            (c.pipe.empty() ? "" : "set -o pipefail; ") + RUN + SIZE + SCENE + c.option + " " + c.name + " " +
            c.song.string() +
            (c.redirect.empty() ? "" : " > " + c.redirect) + (c.pipe.empty() ? "" : " | cat > " + c.pipe)));
    for (size_t k = 0; k < runs.size(); ++k) {
        const auto& c = cases[k];
        RunningProgram& run = *runs[k];
        EXPECT_EQ(run.waitForExit(PATIENCE), 0) << c.name << "\n" << run.err();
        EXPECT_EQ(countOf(run.err(), "[app] 1 songs found\n"), 1) << c.name << "\n" << run.err();
        if (c.option == clipSpan) {
            EXPECT_EQ(countOf(run.err(), "[clip] wrote " + c.name + " ("), 1) << run.err();
            fs::path written = c.redirect.empty() ? fs::path(c.pipe) : fs::path(c.redirect);
            if (written.empty()) {
                written = out / "standard-output.mp4";
                writeTextFile(written, run.out());
            }
            EXPECT_NEAR(std::stod("0" + probe(written, "format=duration")), 3.0, 0.1) << c.name << " " << c.pipe;
            continue;
        }
        const std::string picture = c.redirect.empty() ? run.out() : readFile(c.redirect);
        EXPECT_EQ(pngAloneSize(picture), std::make_pair(64, 36))
            << c.name << ": " << picture.size() << " bytes, starting " << picture.substr(0, 40);
        EXPECT_EQ(countOf(run.err(), "[review] {"), 1) << c.name << "\n" << run.err();
        EXPECT_EQ(countOf(run.err(), "[shot] " + c.name + "  <- "), 1) << c.name << "\n" << run.err();
    }
}

// A command's message on the terminal stops nothing, although the command
// runs in a background group of a terminal set to `stty tostop`: a clip whose
// encoder fails (and says so on the terminal) fails, and the run ends with 1
// instead of waiting for ever for the stopped encoder.
TEST(CaptureProgram, ACommandsMessageOnATerminalStopsNothing) {
    TempFolder out;
    const fs::path clip = out / "c.mp4";
    const fs::path encoder = out / "says-no";
    writeTextFile(encoder, "#!/bin/sh\necho \"$0: cannot encode\" >&2\nexit 1\n");
    fs::permissions(encoder, fs::perms::owner_all);
    std::string shown;
    EXPECT_EQ(runInTerminal("stty tostop && ORVALIS_FFMPEG=" + encoder.string() + " " + RUN + SIZE + SCENE +
                                "--clip-before 1 --clip-after 2 --clip " + clip.string() + " " +
                                songs().clicks.string(),
                            PATIENCE, shown),
              1)
        << shown;
    EXPECT_NE(shown.find(encoder.string() + ": cannot encode"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[clip] FAILED " + clip.string() + " ("), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists(clip));
}

// Standard descriptors closed as a script may leave them (`>&-`): nothing the
// run opens takes a closed one's place (the window's connection took it, and
// the run waited for ever with its lines, or its messages, in the display's
// protocol). A closed standard output ends a review shot's run with 1, said at
// its lost line, the picture written; a closed standard error lets a run whose
// first song cannot be loaded, which says so there, take its shot of the next.
TEST(CaptureProgram, ClosedStandardDescriptorsAreNoneOfTheRunsFiles) {
    TempFolder out;
    const fs::path notASong = out / "not-a-song.wav";
    writeTextFile(notASong, "not a song\n");
    const struct {
        std::string arguments;
        int status;
        std::string out;  // a line on standard output
        std::string err;
        fs::path written;
    } cases[] = {
        {"--review-shot " + (out / "r.png").string() + " " + songs().a.string() + " >&-", 1, "",
         std::string("[shot] could not write to standard output: ") + std::strerror(EBADF) + "\n", out / "r.png"},
        {"--in-order --review-shot " + (out / "e.png").string() + " " + notASong.string() + " " + songs().a.string() +
             " 2>&-",
         0, "[shot] " + (out / "e.png").string() + "  <- ", "", out / "e.png"},
    };
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (const auto& c : cases) runs.push_back(std::make_unique<RunningProgram>(RUN + SIZE + SCENE + c.arguments));
    for (size_t k = 0; k < runs.size(); ++k) {
        RunningProgram& run = *runs[k];
        EXPECT_EQ(run.waitForExit(PATIENCE), cases[k].status) << cases[k].arguments << "\n" << run.err();
        EXPECT_EQ(run.err(), cases[k].err) << cases[k].arguments;
        if (cases[k].out.empty()) {
            EXPECT_EQ(run.out(), "") << cases[k].arguments;
        } else {
            EXPECT_EQ(countOf(run.out(), cases[k].out), 1) << cases[k].arguments << "\n" << run.out();
        }
        EXPECT_TRUE(fs::exists(cases[k].written) && fs::file_size(cases[k].written) > 0) << cases[k].arguments;
    }
}

} // namespace
