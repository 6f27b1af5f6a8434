// The orvaview program as a person starts it: usage and codes without a
// display, start-up failures, the switched-off options file of a fixture
// source root, and both shot modes under Xvfb.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The decoder is compiled into the program runner's library.
#include <stb/stb_image.h>

#include "game/scene_code.h"
#include "game/scene_options.h"
#include "hostile_title.h"
#include "system/platform.h"
#include "program_runner.h"
#include "sound_files.h"

namespace {

namespace fs = std::filesystem;

const std::string VIEWER = ORV_VIEWER_PROGRAM;
const std::string FIXTURE_VIEWER = ORV_VIEWER_FIXTURE_PROGRAM;
const fs::path FIXTURE_ROOT = ORV_VIEWER_FIXTURE_ROOT;
const fs::path FRAMES = ORV_TEST_FRAMES_DIR;
const std::string CODE = "0003131023000200020104";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The PNG at path as RGB rows, top row first; empty when it cannot be read.
std::vector<uint8_t> loadPng(const std::string& path, int& width, int& height) {
    int components = 0;
    uint8_t* data = stbi_load(path.c_str(), &width, &height, &components, 3);
    if (data == nullptr) return {};
    std::vector<uint8_t> rgb(data, data + static_cast<size_t>(width) * height * 3);
    stbi_image_free(data);
    return rgb;
}

// A box of pixels, inclusive.
struct Box {
    int x0, y0, x1, y1;
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// How many pixels differ between two pictures of one size inside each box,
// and outside all of them (the last count; -1 when they cannot be compared).
std::vector<int> differences(const std::string& a, const std::string& b, const std::vector<Box>& boxes) {
    int w = 0, h = 0, w2 = 0, h2 = 0;
    const std::vector<uint8_t> pa = loadPng(a, w, h), pb = loadPng(b, w2, h2);
    std::vector<int> counts(boxes.size() + 1, 0);
    if (pa.empty() || w != w2 || h != h2) return std::vector<int>(boxes.size() + 1, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = 3 * (static_cast<size_t>(y) * w + x);
            if (pa[at] == pb[at] && pa[at + 1] == pb[at + 1] && pa[at + 2] == pb[at + 2]) continue;
            size_t k = 0;
            while (k < boxes.size() && !boxes[k].holds(x, y)) ++k;
            ++counts[k];
        }
    return counts;
}

std::string framePath(const std::string& name) {
    fs::create_directories(FRAMES);
    return (FRAMES / (name + ".png")).string();
}

TEST(ViewerProgram, WithoutADisplay) {
    std::string out, err;
    EXPECT_EQ(runProgram("env -u DISPLAY " + VIEWER + " --help", 30, out, err), 0);
    const std::string expectedStart = "usage: orvaview [options] [CODE]\n";
    EXPECT_TRUE(out.starts_with(expectedStart));
    EXPECT_TRUE(out.ends_with("(X switches the shown one on / off)\n"));
    EXPECT_EQ(err, "");

    EXPECT_EQ(runProgram("env -u DISPLAY " + VIEWER + " --random-codes 3", 30, out, err), 0);
    const std::vector<std::string> codes = lines(out);
    ASSERT_EQ(codes.size(), 3u);
    for (const std::string& code : codes) EXPECT_TRUE(std::regex_match(code, std::regex("[0-9a-f]{22}"))) << code;

    EXPECT_EQ(runProgram("env -u DISPLAY " + VIEWER, 30, out, err), 1);
    EXPECT_EQ(err, "glfwInit failed\n");
    EXPECT_EQ(runProgram("env -u DISPLAY " + VIEWER + " -x", 30, out, err), 1);
    EXPECT_TRUE(out.starts_with(expectedStart));
}

// A program whose standard output the test reads through a pipe, in a process
// group of its own; stopped (the whole group) when it still runs at the end.
class PipedProgram {
public:
    // Starts the shell command line through bash, with SIGPIPE at its default.
    explicit PipedProgram(const std::string& command) {
        int ends[2];
        if (pipe(ends) != 0) return;
        child = fork();
        if (child == 0) {
            setpgid(0, 0);
            signal(SIGPIPE, SIG_DFL);
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        reader = ends[0];
        if (child < 0) closeReader();
    }
    ~PipedProgram() {
        closeReader();
        if (child > 0 && !ended) {
            kill(-child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    pid_t pid() const { return child; }

    // The first line (with its newline), or "" when none came within
    // `seconds` or the output ended first.
    std::string firstLine(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string text;
        while (reader >= 0 && text.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd ready = {reader, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(reader, buffer, sizeof buffer);
            if (n <= 0) return "";
            text.append(buffer, static_cast<size_t>(n));
        }
        return text.substr(0, text.find('\n') + 1);
    }

    // The reader has had enough.
    void closeReader() {
        if (reader >= 0) close(reader);
        reader = -1;
    }

    // Waits for the program to end: its raw wait status, or -1 when it still
    // ran after `seconds` (it is stopped then).
    int waitForEnd(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (child > 0 && !ended) {
            int raw = 0;
            if (waitpid(child, &raw, WNOHANG) == child) {
                ended = true;
                return raw;
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t child = -1;
    int reader = -1;
    bool ended = false;
};

// Deadlines only end runs that hang: a program that holds its codes until the
// end prints nothing before this.
constexpr double PATIENCE = 60.0;
const std::string MANY_CODES = "exec env -u DISPLAY " + VIEWER + " --random-codes 100000000";

// A hundred million codes start printing at once: the first line comes while
// the program still draws, in little memory (all the codes would take 2.3 GB).
// When the reader stops, a closed pipe ends the program: by SIGPIPE, or, with
// SIGPIPE ignored, by the failed write (status 1, said on standard error).
TEST(ViewerProgram, RandomCodesPrintAsTheyAreDrawn) {
    {
        PipedProgram viewer(MANY_CODES);
        ASSERT_GT(viewer.pid(), 0);
        const std::string code = viewer.firstLine(PATIENCE);
        ASSERT_TRUE(std::regex_match(code, std::regex("[0-9a-f]{22}\n"))) << "no code within the deadline: " << code;
        // Its peak memory while it still runs, in kB (bash has exec'd it).
        long peakKb = -1;
        std::ifstream status("/proc/" + std::to_string(viewer.pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmHWM:")) peakKb = std::atol(line.c_str() + 6);
        EXPECT_GT(peakKb, 0);
        EXPECT_LT(peakKb, 500'000);
        viewer.closeReader();
        const int raw = viewer.waitForEnd(PATIENCE);
        ASSERT_NE(raw, -1) << "still drawing after the reader closed";
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGPIPE) << raw;
    }
    TempFolder folder;
    const fs::path err = folder / "err";
    PipedProgram viewer("trap '' PIPE; " + MANY_CODES + " 2>" + err.string());
    ASSERT_GT(viewer.pid(), 0);
    ASSERT_TRUE(std::regex_match(viewer.firstLine(PATIENCE), std::regex("[0-9a-f]{22}\n")));
    viewer.closeReader();
    const int raw = viewer.waitForEnd(PATIENCE);
    ASSERT_NE(raw, -1) << "still drawing after the reader closed";
    ASSERT_TRUE(WIFEXITED(raw)) << raw;
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(readFile(err), "[orvaview] could not write the codes: " + std::string(std::strerror(EPIPE)) + "\n");
}

// Codes that cannot be written end the program with 1 and say why: a device
// that reports a full disk, a closed standard output.
TEST(ViewerProgram, RandomCodesThatCannotBeWritten) {
    struct Case {
        const char* redirection;
        int error;
    };
    for (const Case c : {Case{" >/dev/full", ENOSPC}, Case{" >&-", EBADF}}) {
        if (c.error == ENOSPC && !fs::exists("/dev/full")) continue;
        std::string out, err;
        EXPECT_EQ(runProgram("env -u DISPLAY " + VIEWER + " --random-codes 5" + c.redirection, 30, out, err), 1)
            << c.redirection;
        EXPECT_EQ(err, "[orvaview] could not write the codes: " + std::string(std::strerror(c.error)) + "\n")
            << c.redirection;
    }
}

// The fixture program reads the options file of its own source root: codes
// drawn with values switched off hold none of them, but in a field that has
// every value off.
TEST(ViewerProgram, RandomCodesRespectTheOptionsFile) {
    ASSERT_TRUE(FIXTURE_ROOT.is_absolute()) << FIXTURE_ROOT;  // never the source tree's own file
    SceneOptionTable table;  // everything on
    for (int v = 0; v < 20; ++v) table.off[FIELD_BACKGROUND].set(v);
    for (int v = 1; v < 30; ++v) table.off[FIELD_PARTICLES].set(v);
    for (int v = 0; v < sceneFieldCount(FIELD_MOOD); ++v) table.off[FIELD_MOOD].set(v);
    fs::create_directories(FIXTURE_ROOT / "src");
    std::ofstream(FIXTURE_ROOT / "src/scene-options.txt", std::ios::binary) << formatSceneOptionTable(table);

    std::string out, err;
    ASSERT_EQ(runProgram("env -u DISPLAY " + FIXTURE_VIEWER + " --random-codes 200", 60, out, err), 0) << err;
    const std::vector<std::string> codes = lines(out);
    ASSERT_EQ(codes.size(), 200u);
    std::vector<bool> moods(4, false);
    for (const std::string& text : codes) {
        SceneCode code;
        ASSERT_TRUE(parseSceneCode(text, code)) << text;
        EXPECT_GE(code[FIELD_BACKGROUND], 20) << text;
        for (int layer : {FIELD_PARTICLES, FIELD_PARTICLES_2})
            EXPECT_TRUE(code[layer] == 0 || code[layer] >= 30) << text;
        moods[code[FIELD_MOOD]] = true;
    }
    EXPECT_GE(std::count(moods.begin(), moods.end(), true), 2);  // all off: all still drawn
    fs::remove(FIXTURE_ROOT / "src/scene-options.txt");
}

TEST(ViewerProgram, NoOpenGl33Window) {
    std::string out, err;
    EXPECT_EQ(runProgram("MESA_GL_VERSION_OVERRIDE=3.1 " + VIEWER + " --shot x.png", 60, out, err), 1);
    EXPECT_EQ(err, "could not create an OpenGL 3.3 window\n");

    // A side above the largest window fails the same way before GLFW starts;
    // a side below 1 keeps the default (and the missing display then shows).
    const struct {
        const char* size;
        const char* message;
    } sizes[] = {
        {"99999x300", "could not create an OpenGL 3.3 window\n"},
        {"320x16385", "could not create an OpenGL 3.3 window\n"},
        {"-800x600", "glfwInit failed\n"},
        {"bigx0", "glfwInit failed\n"},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(runProgram("env -u DISPLAY " + VIEWER + " --size " + c.size + " --shot x.png", 30, out, err), 1)
            << c.size;
        EXPECT_EQ(err, c.message) << c.size;
    }
}

// Both shot modes, run side by side: a plain shot, two identical review
// shots at PEAK, one at CALM, a bad code, and a path that cannot be written.
// Small frames: six programs draw in software at once.
TEST(ViewerProgram, Shots) {
    const std::string common = VIEWER + " --size 160x90 ";
    const std::string plain = framePath("viewer_shot"), peakA = framePath("viewer_review_peak"),
                      peakB = framePath("viewer_review_peak_again"), calm = framePath("viewer_review_calm"),
                      badCode = framePath("viewer_bad_code");
    const std::string unwritable = "/nonexistent-folder/" + HOSTILE_TITLE + ".png";
    for (const std::string& path : {plain, peakA, peakB, calm, badCode}) fs::remove(path);
    RunningProgram runs[] = {
        RunningProgram(common + "--shot-after 0.5 --shot " + plain),
        RunningProgram(common + CODE + " --shot-after 2 --section drop --review-shot " + peakA),
        RunningProgram(common + CODE + " --shot-after 2 --section drop --review-shot " + peakB),
        RunningProgram(common + CODE + " --shot-after 2 --section drop --level 0 --review-shot " + calm),
        RunningProgram(common + shellQuote("zz\x1b[31m\u00e9") + " --shot-after 0.2 --shot " + badCode),
        RunningProgram(common + "--shot-after 0.2 --shot " + shellQuote(unwritable)),
    };
    int status[6];
    for (int k = 0; k < 6; ++k) status[k] = runs[k].waitForExit(600);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(status[k], 0) << k << runs[k].err();

    // The plain shot: the scene line names the code twice, then the shot line.
    EXPECT_EQ(pngSize(plain), std::make_pair(160, 90));
    const std::vector<std::string> plainLines = lines(runs[0].out());
    ASSERT_EQ(plainLines.size(), 3u);
    const std::smatch code = [&] {
        std::smatch m;
        std::regex_search(plainLines[0], m, std::regex("^\\[orvaview\\] ([0-9a-f]{22})  \\|  "));
        return m;
    }();
    ASSERT_FALSE(code.empty()) << plainLines[0];
    EXPECT_EQ(plainLines[1], "  orvalis --scene " + code[1].str());
    EXPECT_EQ(plainLines[2], "[shot] " + plain);

    // Review shots repeat exactly; the level shows.
    EXPECT_EQ(readFile(peakA), readFile(peakB));
    EXPECT_NE(readFile(peakA), readFile(calm));
    const std::vector<std::string> review = lines(runs[1].out());
    const std::vector<std::string> again = lines(runs[2].out());
    ASSERT_EQ(review.size(), 4u);
    ASSERT_EQ(again.size(), 4u);
    for (size_t k : {0, 1, 3}) EXPECT_EQ(review[k], again[k]);
    EXPECT_EQ(review[2], "[shot] " + peakA);
    std::string parsed, err;
    const std::string python = "python3 -c 'import json,sys; r = json.loads(sys.argv[1][len(\"[review] \"):]); "
                               "print(r[\"code\"], r[\"level\"], r[\"section\"], r[\"bpm\"], len(r[\"scene\"]) > 0)' ";
    ASSERT_EQ(runProgram(python + "'" + review[3] + "'", 30, parsed, err), 0) << err;
    EXPECT_EQ(parsed, CODE + " 2 DROP 120 True\n");

    // A bad code still shoots, with a random scene; it prints terminal-safe.
    EXPECT_EQ(runs[4].err(), "[orvaview] bad scene code 'zz?[31m\u00e9', using a random scene\n");
    EXPECT_EQ(pngSize(badCode), std::make_pair(160, 90));

    // A shot that cannot be written: the error (its path printed safely), no
    // shot line, status 1.
    EXPECT_EQ(status[5], 1);
    EXPECT_EQ(runs[5].err(), "[shot] could not write /nonexistent-folder/" + HOSTILE_TITLE_PRINTED +
                                 ".png: " + std::strerror(ENOENT) + "\n");
    EXPECT_EQ(runs[5].out().find("[shot]"), std::string::npos);
}

// A stop before the shot (asked for after 1000 s of drawing) ends the run by
// its signal, without a picture, saying so; the signal is sent once the
// viewer catches it, which it does as it starts (a viewer that never does
// fails at the deadline).
TEST(ViewerProgram, AStopEndsAShotRunByItsSignal) {
    TempFolder out;
    const std::string shot = (out / "never.png").string();
    RunningProgram viewer("exec " + VIEWER + " --size 64x36 --shot-after 1000 --shot " + shot);
    const auto catches = [&] {
        const std::string status = readFile("/proc/" + std::to_string(viewer.id()) + "/status");
        const size_t at = status.find("SigCgt:");
        return at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    };
    ASSERT_TRUE(waitUntil(catches, PATIENCE, viewer.id())) << "the viewer does not catch SIGTERM\n" << viewer.err();
    viewer.sendSignal(SIGTERM, false);
    // A stopped viewer ends within moments; one that ignored the stop would draw on.
    EXPECT_EQ(viewer.waitForExit(120), -1);
    EXPECT_EQ(viewer.endingSignal(), SIGTERM);
    EXPECT_EQ(viewer.err(), "[shot] stopped: " + shot + " was not taken\n");
    EXPECT_TRUE(fileNamesIn(out.path()).empty());
}

// Shots whose file cannot be written whole: a folder in the picture's place
// (nothing is left beside it) and a device that reports a full disk. Each
// prints the error and its reason instead of the shot line and ends with 1.
TEST(ViewerProgram, ShotsThatCannotBeWrittenWhole) {
    TempFolder folder;
    const fs::path inTheWay = folder / "shot.png";
    fs::create_directory(inTheWay);
    // Each with the reason it cannot be written.
    std::vector<std::pair<std::string, int>> targets = {{inTheWay.string(), EISDIR}};
    if (fs::exists("/dev/full")) targets.emplace_back("/dev/full", ENOSPC);
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (const auto& target : targets)
        runs.push_back(
            std::make_unique<RunningProgram>(VIEWER + " --size 160x90 --shot-after 0.2 --shot " + target.first));
    for (size_t k = 0; k < targets.size(); ++k) {
        const auto& [target, reason] = targets[k];
        EXPECT_EQ(runs[k]->waitForExit(600), 1) << target;
        EXPECT_EQ(runs[k]->err(), "[shot] could not write " + target + ": " + std::strerror(reason) + "\n");
        EXPECT_EQ(runs[k]->out().find("[shot]"), std::string::npos) << runs[k]->out();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(inTheWay));
}

// A shot that cannot be written fails at start, before it draws (so without
// a display it says so instead of "glfwInit failed"), in the words of the
// failed write's line: a missing folder, also of a review shot, and another
// user's link planted in a sticky folder that everyone may write, which the
// writer would refuse to follow.
TEST(ViewerProgram, ShotsThatCannotBeWrittenFailAtStart) {
    TempFolder out;
    struct Case {
        std::string arguments, path;
        int reason;
    };
    std::vector<Case> cases = {
        {"--shot", (out / "nodir/x.png").string(), ENOENT},
        {"--review-shot", (out / "nodir/r.png").string(), ENOENT},
    };
    if (geteuid() == 0) {  // giving a link away takes root
        writeTextFile(out / "victim.png", "a picture");
        fs::create_directory(out / "shared");
        fs::permissions(out / "shared", fs::perms::all | fs::perms::sticky_bit);
        fs::create_symlink(out / "victim.png", out / "shared/x.png");
        ASSERT_EQ(lchown((out / "shared/x.png").c_str(), 65534, 65534), 0);
        cases.push_back({"--shot", (out / "shared/x.png").string(), EACCES});
    }
    for (const Case& c : cases) {
        std::string text, err;
        EXPECT_EQ(runProgram("env -u DISPLAY " + VIEWER + " " + c.arguments + " " + c.path, 30, text, err), 1)
            << c.path;
        EXPECT_EQ(err, "[shot] could not write " + c.path + ": " + std::strerror(c.reason) + "\n") << c.path;
        EXPECT_EQ(text, "") << c.path;
    }
    if (geteuid() == 0) {
        EXPECT_EQ(readFile(out / "victim.png"), "a picture");
    }
}

// A shot whose name is a FIFO (opened as a shell's "> name" opens it) waits
// for its reader: one that comes during the wait gets the whole picture; a
// stop during the wait ends it: the viewer says that the shot was not taken
// and ends by the signal, the FIFO as it was. Each run is seen waiting at the
// FIFO, after its scene line, before its reader comes or its stop is sent.
TEST(ViewerProgram, AStopEndsTheWaitForAFifosReader) {
    TempFolder out;
    const std::string shots[] = {(out / "shot.png").string(), (out / "review.png").string(),
                                 (out / "read.png").string()};
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (const std::string& shot : shots) {
        ASSERT_EQ(mkfifo(shot.c_str(), 0600), 0);
        const char* mode = shot == shots[1] ? " --review-shot " : " --shot ";
        runs.push_back(
            std::make_unique<RunningProgram>("exec " + VIEWER + " --size 64x36 --shot-after 0.2" + mode + shot));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        RunningProgram& run = *runs[k];
        ASSERT_TRUE(run.waitForOutput("[orvaview] ", 600)) << shots[k] << "\n" << run.err();
        ASSERT_TRUE(waitForSleepInOpenOrPause(run.id(), 600)) << shots[k] << "\n" << run.err();
        if (k < 2) run.sendSignal(SIGINT, true);
    }
    for (size_t k = 0; k < 2; ++k) {
        // A viewer that kept waiting would end only at the deadline.
        EXPECT_EQ(runs[k]->waitForExit(120), -1) << shots[k];
        EXPECT_EQ(runs[k]->endingSignal(), SIGINT) << shots[k] << "\n" << runs[k]->err();
        EXPECT_EQ(runs[k]->err(), "[shot] stopped: " + shots[k] + " was not taken\n") << shots[k];
        EXPECT_EQ(runs[k]->out().find("[shot]"), std::string::npos) << runs[k]->out();
    }
    // The reader that came.
    RunningProgram& read = *runs[2];
    const std::string picture = readFifoOnceOpened(shots[2], read.id(), 120);
    EXPECT_EQ(read.waitForExit(120), 0) << read.err();
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(picture.data()),
                                            static_cast<int>(picture.size()), &width, &height, &channels, 3);
    EXPECT_NE(pixels, nullptr) << picture.size() << " bytes: not a whole picture";
    stbi_image_free(pixels);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(64, 36));
    EXPECT_NE(read.out().find("[shot] " + shots[2]), std::string::npos) << read.out();
    EXPECT_EQ(fileNamesIn(out.path()), (std::vector<std::string>{"read.png", "review.png", "shot.png"}));
    for (const std::string& shot : shots) EXPECT_TRUE(fs::is_fifo(shot)) << shot;
}

// A picture written to standard output, under any name that opens it, or a
// file also named by "> name", holds the picture alone: the scene line and
// the shot's lines go to standard error. A pipe there whose reader left still
// stops the run, by SIGPIPE from the picture.
TEST(ViewerProgram, APictureOnStandardOutputIsAlone) {
    TempFolder out;
    const std::string named = (out / "named.png").string();
    const struct {
        std::string option, name;
        std::string redirect;  // "> redirect" too; "": the picture is in standard output
    } cases[] = {
        {"--shot", "/dev/stdout", ""},
        {"--shot", "/dev/fd/1", ""},
        {"--review-shot", "/proc/self/fd/1", ""},
        {"--shot", named, named},
    };
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (const auto& c : cases)
        runs.push_back(std::make_unique<RunningProgram>(VIEWER + " --size 64x36 --shot-after 0.2 " + c.option + " " +
                                                        c.name + (c.redirect.empty() ? "" : " > " + c.redirect)));
    // Standard output a pipe whose read end was closed before the viewer
    // started (with SIGPIPE at its default, which Python ignores).
    RunningProgram leftPipe("exec python3 -c 'import os, signal, sys; signal.signal(signal.SIGPIPE, signal.SIG_DFL); "
                            "r, w = os.pipe(); os.close(r); os.dup2(w, 1); os.execv(sys.argv[1], sys.argv[1:])' " +
                            VIEWER + " --size 64x36 --shot-after 0.2 --shot /dev/stdout");
    for (size_t k = 0; k < runs.size(); ++k) {
        const auto& c = cases[k];
        RunningProgram& run = *runs[k];
        EXPECT_EQ(run.waitForExit(600), 0) << c.name << "\n" << run.err();
        const std::string picture = c.redirect.empty() ? run.out() : readFile(c.redirect);
        EXPECT_EQ(pngAloneSize(picture), std::make_pair(64, 36))
            << c.name << ": " << picture.size() << " bytes, starting " << picture.substr(0, 40);
        EXPECT_EQ(countOf(run.err(), "[orvaview] "), 1) << c.name << "\n" << run.err();
        EXPECT_EQ(countOf(run.err(), "[shot] " + c.name + "\n"), 1) << c.name << "\n" << run.err();
    }
    EXPECT_EQ(countOf(runs[2]->err(), "[review] {"), 1) << runs[2]->err();
    EXPECT_EQ(leftPipe.waitForExit(600), -1) << leftPipe.err();
    EXPECT_EQ(leftPipe.endingSignal(), SIGPIPE) << leftPipe.err();
}

// Lines that scripts read lost on a full standard output (/dev/full): the run
// ends with 1 and says why, its picture written all the same. A run whose shot
// failed lost its scene line too, which its end says (no reason was kept:
// the line was flushed, and lost, as it was printed); the usage text too.
TEST(ViewerProgram, LinesLostOnAFullOutputFailTheRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempFolder out;
    const std::string full = std::string(": ") + std::strerror(ENOSPC) + "\n";
    const struct {
        std::string arguments;
        std::string err;
        fs::path written;
    } cases[] = {
        {"--shot " + (out / "s.png").string(), "[shot] could not write to standard output" + full, out / "s.png"},
        {"--review-shot " + (out / "r.png").string(), "[shot] could not write to standard output" + full,
         out / "r.png"},
        {"--shot /dev/full",
         "[shot] could not write /dev/full" + full + "[orvaview] could not write to standard output\n", ""},
    };
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (const auto& c : cases)
        runs.push_back(std::make_unique<RunningProgram>(VIEWER + " --size 64x36 --shot-after 0.2 " + c.arguments +
                                                        " >/dev/full"));
    for (size_t k = 0; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k]->waitForExit(600), 1) << cases[k].arguments;
        EXPECT_EQ(runs[k]->err(), cases[k].err) << cases[k].arguments;
        if (!cases[k].written.empty()) {
            EXPECT_EQ(pngSize(cases[k].written), std::make_pair(64, 36)) << cases[k].arguments;
        }
    }
    std::string text, err;
    EXPECT_EQ(runProgram("env -u DISPLAY " + VIEWER + " --help >/dev/full", 30, text, err), 1);
    EXPECT_EQ(err, "[orvaview] could not write to standard output" + full);
}

// Standard descriptors closed as a script may leave them (`>&-`): nothing the
// viewer opens takes a closed one's place (the window's connection took it,
// and the viewer waited for ever with its lines in the display's protocol). A
// closed standard output ends a review shot's run with 1, said at its lost
// line, the picture written; a closed standard error lets a run whose shot
// failed end with 1 all the same.
TEST(ViewerProgram, ClosedStandardDescriptorsAreNoneOfTheRunsFiles) {
    TempFolder out;
    const struct {
        std::string arguments;
        std::string err;
        fs::path written;
    } cases[] = {
        {"--review-shot " + (out / "r.png").string() + " >&-",
         std::string("[shot] could not write to standard output: ") + std::strerror(EBADF) + "\n", out / "r.png"},
        {"--shot /dev/full 2>&-", "", ""},
    };
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (const auto& c : cases)
        runs.push_back(std::make_unique<RunningProgram>(VIEWER + " --size 64x36 --shot-after 0.2 " + c.arguments));
    for (size_t k = 0; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k]->waitForExit(600), 1) << cases[k].arguments << "\n" << runs[k]->err();
        EXPECT_EQ(runs[k]->err(), cases[k].err) << cases[k].arguments;
        if (!cases[k].written.empty()) {
            EXPECT_EQ(runs[k]->out(), "") << cases[k].arguments;
            EXPECT_EQ(pngSize(cases[k].written), std::make_pair(64, 36)) << cases[k].arguments;
        }
    }
}

// Menu shots at 384x576, side by side: another selected row changes only the
// rows, --disabled only the title's right end ("ALL OPTIONS").
TEST(ViewerProgram, MenuShots) {
    const std::string common = VIEWER + " --size 384x576 --shot-after 0.5 " + CODE;
    const std::string plain = framePath("viewer_menu_select0"), other = framePath("viewer_menu_select5_disabled");
    for (const std::string& path : {plain, other}) fs::remove(path);
    RunningProgram runs[] = {
        RunningProgram(common + " --select 0 --shot " + plain),
        RunningProgram(common + " --select 5 --disabled --shot " + other),
    };
    for (RunningProgram& run : runs) ASSERT_EQ(run.waitForExit(600), 0) << run.err();

    // Row r's highlight spans y(r) - 2 .. y(r) + 18 with y(r) = 64 + 24 r, 16 .. 354 across.
    const auto row = [](int r) { return Box{16, 64 + 24 * r - 2, 354, 64 + 24 * r + 17}; };
    const std::vector<int> counts = differences(plain, other, {row(0), row(5), Box{250, 28, 348, 46}});
    EXPECT_GT(counts[0], 100);
    EXPECT_GT(counts[1], 100);
    EXPECT_GT(counts[2], 50);
    EXPECT_EQ(counts[3], 0);
}

} // namespace
