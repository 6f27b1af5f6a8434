// Keys and clicks sent to the visible viewer window with xdotool; they share
// the display's focus with the game's window tests, so they run alone. The
// tests that change files use orvaview_fixture, whose source root is
// <build>/viewer-fixture-root.
#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <sstream>

#include "game/scene_options.h"
#include "program_runner.h"
#include "viewer_fixture.h"

namespace {

const std::string VIEWER = ORV_VIEWER_PROGRAM;
const std::string FIXTURE_VIEWER = ORV_VIEWER_FIXTURE_PROGRAM;
const fs::path FIXTURE_ROOT = ORV_VIEWER_FIXTURE_ROOT;
const std::string CODE = "0003131023000200020104";
// Deadlines of the waits for the viewer's answers; they only end runs that hang.
constexpr double PATIENCE = 120.0;
const std::string FOCUS = "xdotool search --sync --onlyvisible --name '^Orvaview$' windowfocus --sync";

// Runs an xdotool command line; true when it succeeded.
bool xdotool(const std::string& command) {
    std::string out, err;
    const int status = runProgram(command, PATIENCE, out, err);
    if (status != 0) ADD_FAILURE() << command << ": " << err;
    return status == 0;
}

// Holds each key a quarter of a second: a shorter tap could fall between two
// polls of a slow frame.
// The keys go through the input extension to the focused window, separately
// from finding it: a key that closes the window must not fail its release.
bool keys(std::initializer_list<const char*> names) {
    std::string command = FOCUS + " && xdotool";
    for (const char* key : names)
        command += std::string(" keydown ") + key + " sleep 0.25 keyup " + key + " sleep 0.05";
    return xdotool(command);
}

struct SceneLine {
    std::string code;
    std::string lock;
};
// The scene lines printed so far, in order.
std::vector<SceneLine> sceneLines(const std::string& out) {
    std::vector<SceneLine> found;
    const std::regex line("\\[orvaview\\] ([0-9a-f]{22})  \\|  .*  \\|  lock (.*)  \\|  [A-Z]+ [A-Z]+");
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_match(text, m, line)) found.push_back({m[1].str(), m[2].str()});
    }
    return found;
}

// The fixture's source root with an options file switching nothing off and
// the review tool's stand-in; removed again at the end.
struct FixtureRoot {
    fs::path options = FIXTURE_ROOT / "src/scene-options.txt";
    fs::path records = FIXTURE_ROOT / "records";
    std::string allOn = formatSceneOptionTable({});

    FixtureRoot() {
        if (!safeToWrite(FIXTURE_ROOT)) throw std::logic_error("not a safe fixture root");
        fs::create_directories(FIXTURE_ROOT / "src");
        fs::create_directories(records);
        writeTextFile(options, allOn);
        installReviewStub(FIXTURE_ROOT);
    }
    ~FixtureRoot() {
        std::error_code ignored;
        for (const char* name : {"src", "tools", "records", "x", "y"}) fs::remove_all(FIXTURE_ROOT / name, ignored);
    }
};

TEST(ViewerWindow, QAndEscapeQuit) {
    for (const char* key : {"q", "Escape"}) {
        RunningProgram viewer(VIEWER + " --size 320x180");
        // The scene line comes once the window is up (a cold shader compile takes a while).
        ASSERT_TRUE(viewer.waitForOutput("  orvalis --scene ", PATIENCE)) << viewer.err();
        ASSERT_TRUE(keys({key}));
        EXPECT_EQ(viewer.waitForExit(PATIENCE), 0) << key << viewer.err();
    }
}

// One session at 320x180: the menu's keys, switching a value off and on in
// the fixture's options file, typing and sending a comment, quitting while
// the send runs.
TEST(ViewerWindow, KeysOptionsFileAndSending) {
    FixtureRoot root;
    RunningProgram viewer("cd " + FIXTURE_ROOT.string() + " && ORV_STUB_RECORD=" + root.records.string() +
                          " ORV_STUB_DELAY=2 " + FIXTURE_VIEWER + " --size 320x180 " + CODE);
    ASSERT_TRUE(viewer.waitForOutput("  orvalis --scene ", PATIENCE)) << viewer.err();

    // UP from SECTION wraps to LOCK EFFECT, which RIGHT steps.
    ASSERT_TRUE(keys({"Up", "Right"}));
    ASSERT_TRUE(viewer.waitForOutput("  orvalis --scene ", PATIENCE, 2)) << viewer.err();
    std::vector<SceneLine> lines = sceneLines(viewer.out());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].lock, lines[0].lock);
    const std::string lockByte = lines[1].code.substr(20);
    EXPECT_NE(lockByte, CODE.substr(20));

    // Stepping pinned it: new scenes keep it.
    ASSERT_TRUE(keys({"r", "r", "r"}));
    ASSERT_TRUE(viewer.waitForOutput("  orvalis --scene ", PATIENCE, 5)) << viewer.err();
    lines = sceneLines(viewer.out());
    ASSERT_EQ(lines.size(), 5u);
    for (size_t k = 2; k < 5; ++k) EXPECT_EQ(lines[k].code.substr(20), lockByte) << lines[k].code;

    // X switches the shown lock effect off in the fixture's file, X again back on.
    const std::string lock = lines[4].lock;
    ASSERT_TRUE(keys({"x"}));
    ASSERT_TRUE(viewer.waitForOutput("  saved in ", PATIENCE)) << viewer.err();
    EXPECT_NE(viewer.out().find("[orvaview] disabled LOCK EFFECT " + lock + "\n  saved in " + root.options.string() +
                                " (rebuild orvalis to use it in the game)\n"),
              std::string::npos)
        << viewer.out();
    EXPECT_EQ(readFile(root.options), root.allOn + "LOCK EFFECT " + lock + "\n");
    ASSERT_TRUE(keys({"x"}));
    ASSERT_TRUE(viewer.waitForOutput("  saved in ", PATIENCE, 2)) << viewer.err();
    EXPECT_NE(viewer.out().find("[orvaview] enabled LOCK EFFECT " + lock + "\n"), std::string::npos);
    EXPECT_EQ(readFile(root.options), root.allOn);

    // D opens the box without typing its d; ESC keeps the comment; Control+D
    // opens it again without eating the next letter; ENTER sends.
    const std::string rest = "t's \"quoted\" $(touch x) `touch y` \\ ; &";
    ASSERT_TRUE(keys({"d"}));
    ASSERT_TRUE(xdotool(FOCUS + " && xdotool type --delay 60 'I'"));
    ASSERT_TRUE(keys({"Escape", "ctrl+d"}));
    const std::string quoted = std::regex_replace(rest, std::regex("'"), "'\\''");
    ASSERT_TRUE(xdotool(FOCUS + " && xdotool type --delay 60 '" + quoted + "'"));
    ASSERT_TRUE(keys({"Return"}));
    ASSERT_TRUE(viewer.waitForOutput("[orvaview] sending to the dashboard: ", PATIENCE)) << viewer.err();

    // Q right away: the viewer waits for the stand-in (2 s) and ends with 0;
    // the stand-in has marked its run done by then.
    ASSERT_TRUE(keys({"q"}));
    EXPECT_EQ(viewer.waitForExit(PATIENCE), 0) << viewer.err();
    const std::vector<StubCall> calls = stubCalls(root.records);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].done);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"add", "--code", lines[4].code, "--section", "VERSE",
                                                        "--level", "1", "--message", "I" + rest}));
    EXPECT_FALSE(fs::exists(FIXTURE_ROOT / "x"));
    EXPECT_FALSE(fs::exists(FIXTURE_ROOT / "y"));
}

// A stop (Ctrl-C at the terminal) while a review send runs, its tool taking
// ten minutes: the viewer says at once that it waits for the send, how long
// at most (the fixture program waits 15 s, the viewer a minute) and how to
// end the wait; at the limit, or at a second request (SIGTERM from a script),
// it ends the tool and says so, then ends by the request's signal. After a
// quit (Q) it waits the same way, and the first Ctrl-C ends the wait. No tool
// runs on. A wait that a request must end has a limit far past the test's
// deadline: the test fails if the wait ran to it.
TEST(ViewerWindow, AnEndWaitsForASendAndEndsIt) {
    const std::string noLimit = "86400";
    const auto waiting = [](const std::string& limit, const char* ending) {
        return "[orvaview] waiting up to " + limit + " s for the review send to finish; " + ending + " ends it\n";
    };
    const struct {
        const char* name;
        bool quit;                 // Q ends the viewer, not the first signal
        std::vector<int> signals;  // then each once the viewer says it waits
        std::string limit;         // of the wait, in seconds
        std::string err;           // all the viewer says on standard error after the wait's line
    } cases[] = {
        {"at the limit", false, {SIGINT}, "15", "[orvaview] the review send did not finish in 15 s: ended it\n"},
        {"a second request", false, {SIGINT, SIGTERM}, noLimit,
         "[orvaview] stopped at once: the review send was ended\n"},
        {"after a quit", true, {SIGINT}, noLimit, "[orvaview] stopped: the review send was ended\n"},
    };
    for (const auto& c : cases) {
        FixtureRoot root;
        const std::string limit = c.limit == "15" ? "" : " ORV_SEND_WAIT_SECONDS=" + c.limit;
        RunningProgram viewer("cd " + FIXTURE_ROOT.string() + " && exec env ORV_STUB_RECORD=" + root.records.string() +
                              " ORV_STUB_DELAY=600" + limit + " " + FIXTURE_VIEWER + " --size 320x180 " + CODE);
        ASSERT_TRUE(viewer.waitForOutput("  orvalis --scene ", PATIENCE)) << c.name << viewer.err();
        ASSERT_TRUE(keys({"d"}));
        ASSERT_TRUE(xdotool(FOCUS + " && xdotool type --delay 60 'slow'"));
        ASSERT_TRUE(keys({"Return"}));
        ASSERT_TRUE(viewer.waitForOutput("[orvaview] sending to the dashboard: slow\n", PATIENCE)) << c.name;
        std::vector<StubCall> calls;
        ASSERT_TRUE(waitUntil([&] { return !(calls = stubCalls(root.records)).empty(); }, PATIENCE, viewer.id()))
            << c.name;

        size_t next = 0;
        if (c.quit) ASSERT_TRUE(keys({"q"}));
        else viewer.sendSignal(c.signals[next++], true);
        const std::string wait = waiting(c.limit, c.quit ? "Ctrl-C" : "a second Ctrl-C");
        ASSERT_TRUE(waitUntil([&] { return viewer.err().find(wait) != std::string::npos; }, PATIENCE, viewer.id()))
            << c.name << viewer.err();
        for (; next < c.signals.size(); ++next) viewer.sendSignal(c.signals[next], c.quit);
        EXPECT_EQ(viewer.waitForExit(PATIENCE), -1) << c.name << viewer.err();
        EXPECT_EQ(viewer.endingSignal(), c.signals.back()) << c.name;
        EXPECT_EQ(viewer.err(), wait + c.err) << c.name;
        EXPECT_TRUE(waitUntil([&] { return !processAlive(calls[0].pid); }, 30)) << c.name << ": the tool runs on";
        ::kill(calls[0].pid, SIGKILL);  // when the test fails
    }
}

// Clicks at 384x576: the pin of BACKGROUND pins it without a new scene line, a
// click on PALETTE's label steps it; new scenes then keep both.
TEST(ViewerWindow, ClicksOnAPinAndALabel) {
    FixtureRoot root;
    RunningProgram viewer(FIXTURE_VIEWER + " --size 384x576 " + CODE);
    ASSERT_TRUE(viewer.waitForOutput("  orvalis --scene ", PATIENCE)) << viewer.err();
    const auto click = [&](int x, int y) {
        return xdotool(FOCUS + " mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y) +
                       " sleep 0.3 click 1 sleep 0.1");
    };
    const int backgroundRow = 64 + 24 * 5, paletteRow = 64 + 24 * 3;
    ASSERT_TRUE(click(306, backgroundRow + 6));
    ASSERT_TRUE(click(40, paletteRow + 6));
    ASSERT_TRUE(viewer.waitForOutput("  orvalis --scene ", PATIENCE, 2)) << viewer.err();
    ASSERT_TRUE(keys({"r", "r"}));
    ASSERT_TRUE(viewer.waitForOutput("  orvalis --scene ", PATIENCE, 4)) << viewer.err();
    ASSERT_TRUE(keys({"q"}));
    EXPECT_EQ(viewer.waitForExit(PATIENCE), 0) << viewer.err();

    const std::vector<SceneLine> lines = sceneLines(viewer.out());
    ASSERT_EQ(lines.size(), 4u) << viewer.out();  // the pin click printed none
    const auto byte = [](const std::string& code, int field) { return code.substr(2 * field, 2); };
    EXPECT_EQ(byte(lines[1].code, FIELD_BACKGROUND), byte(CODE, FIELD_BACKGROUND));
    EXPECT_NE(byte(lines[1].code, FIELD_PALETTE), byte(CODE, FIELD_PALETTE));
    for (size_t k = 2; k < 4; ++k) {
        EXPECT_EQ(byte(lines[k].code, FIELD_BACKGROUND), byte(CODE, FIELD_BACKGROUND)) << lines[k].code;
        EXPECT_EQ(byte(lines[k].code, FIELD_PALETTE), byte(lines[1].code, FIELD_PALETTE)) << lines[k].code;
    }
}

} // namespace
