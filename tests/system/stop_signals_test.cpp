// Stop requests, each in a process of its own (death tests): which signals
// ask, what a copy and a second request do, what a stop ends, and how the
// process ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "system/platform.h"
#include "system/stop_signals.h"
#include "process_deadline.h"
#include "sound_files.h"

namespace fs = std::filesystem;

namespace {

// Each test ends within this, or fails, as the other tests that start
// processes do: a stop takes milliseconds.
constexpr double DEADLINE = 20.0;
// Each death test's process ends after this, sooner than the test's deadline,
// so that one that hangs fails with its own status.
constexpr unsigned PROCESS_DEADLINE_SECONDS = 10;
// How long a killed command may take to go: a test waits for a few, within its deadline.
constexpr auto GONE_WITHIN = std::chrono::seconds(5);

// Starts the death test process's deadline: it ends the commands it started,
// then the process.
void startDeadline() {
    startDeathTestDeadline(PROCESS_DEADLINE_SECONDS, endChildGroups);
}

// A death test's process cannot report through gtest: it ends with 100 and
// says what failed.
void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::_Exit(100);
}

// Waits until `path` exists (the command started).
void awaitFile(const fs::path& path) {
    while (!fs::exists(path)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool alive(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    return !stat.empty() && stat.find(") Z ") == std::string::npos;
}

// Waits until `pid` is gone (or a zombie); false after GONE_WITHIN.
bool gone(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + GONE_WITHIN;
    while (alive(pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !alive(pid);
}

// SIGINT, SIGTERM and SIGHUP each ask to stop: the handler takes the signal
// (a signal not caught would end the process at once, by the same signal);
// the run then ends by it, so that its caller (a shell loop) sees it.
TEST(StopSignalsDeathTest, EachStopSignalIsARequestAndEndsTheRun) {
    DeathTestDeadline deadline(DEADLINE);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                startDeadline();
                catchStopSignals();
                require(!stopRequested(), "a request before any signal");
                ::raise(signal);
                require(stopRequested(), "no request after the signal");
                std::fprintf(stderr, "the request was taken\n");
                endByStopSignal();
            },
            testing::KilledBySignal(signal), "the request was taken")
            << strsignal(signal);
    }
}

// A stop signal that the program's starter ignored stays ignored; the others
// still ask to stop.
TEST(StopSignalsDeathTest, AnIgnoredSignalStaysIgnored) {
    DeathTestDeadline deadline(DEADLINE);
    EXPECT_EXIT(
        {
            startDeadline();
            ::signal(SIGINT, SIG_IGN);
            catchStopSignals();
            ::raise(SIGINT);
            require(!stopRequested(), "an ignored SIGINT was taken as a request");
            ::raise(SIGTERM);
            require(stopRequested(), "SIGTERM was no request");
            endByStopSignal();
        },
        testing::KilledBySignal(SIGTERM), "");
}

// The same signal again within half a second of the first request is a copy
// of it (timeout signals the program, then its group): the encoder runs on,
// the unfinished clip stays. Another stop signal within that time, or the
// same one from half a second on, is a second request: it ends the encoder's
// group and removes the unfinished file, then the process by that signal. The
// handler's clock is set by hand at the window's edges. A clean-up cleared
// before is not done.
TEST(StopSignalsDeathTest, ACopyIsNoSecondRequest) {
    DeathTestDeadline deadline(DEADLINE);
    constexpr long long FIRST = 1'000'000'000'000;  // the first request's time, in nanoseconds
    constexpr long long WINDOW = 500'000'000;
    const struct {
        const char* name;
        int first, second;
        long long secondAt;  // after the first request
    } cases[] = {
        {"another signal at once", SIGTERM, SIGINT, 0},
        {"another signal within the window", SIGTERM, SIGHUP, WINDOW - 1},
        {"the same signal as the window ends", SIGHUP, SIGHUP, WINDOW},
    };
    TempFolder tmp;
    for (const auto& c : cases) {
        const fs::path unfinished = tmp / (std::string(c.name) + ".mp4");
        const fs::path encoderId = tmp / (std::string(c.name) + ".encoder");
        writeTextFile(unfinished, "part of a clip");
        EXPECT_EXIT(
            {
                startDeadline();
                catchStopSignals();
                WritingProcess encoder = writeProcess("exec sleep 600");
                require(encoder.input != nullptr, "no encoder");
                writeTextFile(encoderId, std::to_string(encoder.group));
                setStopCleanup(encoder.group, unfinished.string());
                setStopClockForTests(FIRST);
                ::raise(c.first);
                ::raise(c.first);
                setStopClockForTests(FIRST + WINDOW - 1);
                ::raise(c.first);
                require(fs::exists(unfinished) && ::kill(encoder.group, 0) == 0,
                        "a copy was taken as a second request");
                std::fprintf(stderr, "the copies were no second request\n");
                setStopClockForTests(FIRST + c.secondAt);
                ::raise(c.second);
                std::_Exit(0);
            },
            testing::KilledBySignal(c.second), "the copies were no second request")
            << c.name;
        EXPECT_FALSE(fs::exists(unfinished)) << c.name;
        EXPECT_TRUE(gone(std::stoi(readFile(encoderId)))) << c.name;
    }

    const fs::path kept = tmp / "kept.mp4";
    writeTextFile(kept, "a finished clip");
    EXPECT_EXIT(
        {
            startDeadline();
            catchStopSignals();
            setStopCleanup(-1, kept.string());
            clearStopCleanup();
            ::raise(SIGTERM);
            ::raise(SIGHUP);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGHUP), "");
    EXPECT_EQ(readFile(kept), "a finished clip");
}

// The first request ends the commands started for later use (a listing read
// through a pipe, a download run quietly) and starts none after; a command
// run in the open (the review sender) is left to finish. A command taken as a
// request when it is one already is no second one.
TEST(StopSignalsDeathTest, AStopEndsTheCommandsForLaterUse) {
    DeathTestDeadline deadline(DEADLINE);
    TempFolder tmp;
    const std::string downloading = (tmp / "downloading").string();
    const std::string late = (tmp / "late").string();
    EXPECT_EXIT(
        {
            startDeadline();
            catchStopSignals();
            ReadingProcess listing = readProcess("echo started; exec sleep 600");
            require(listing.output != nullptr, "no listing");
            char line[32];
            require(std::fgets(line, sizeof line, listing.output) != nullptr, "the listing said nothing");
            int quietStatus = 0;
            std::thread download([&] { quietStatus = runQuiet("touch " + downloading + "; exec sleep 600"); });
            awaitFile(downloading);
            ::raise(SIGINT);
            require(std::fgets(line, sizeof line, listing.output) == nullptr, "the listing goes on");
            const int listed = closeProcess(listing);
            require(WIFSIGNALED(listed) && WTERMSIG(listed) == SIGKILL, "the listing was not ended");
            download.join();
            require(WIFSIGNALED(quietStatus) && WTERMSIG(quietStatus) == SIGKILL, "the download was not ended");
            require(runQuiet("touch " + late) == -1 && readProcess("touch " + late).output == nullptr,
                    "a command started after the stop");
            require(runCommand("exit 3") == 3 << 8, "the sender did not run");
            requestStop(SIGINT);
            requestStop(SIGTERM);
            std::fflush(stdout);
            endByStopSignal();
        },
        testing::KilledBySignal(SIGINT), "");
    EXPECT_FALSE(fs::exists(late));
}

// The end of a run (endChildGroups) lets no command for later use start, and
// a group added after it (its command started just before) is ended as it is
// added. The end is no stop request.
TEST(StopSignalsDeathTest, AGroupAddedAfterTheEndIsEnded) {
    DeathTestDeadline deadline(DEADLINE);
    TempFolder tmp;
    const std::string late = (tmp / "late").string();
    EXPECT_EXIT(
        {
            startDeadline();
            WritingProcess started = writeProcess("exec cat >/dev/null");
            require(started.input != nullptr, "no command");
            endChildGroups();
            require(runQuiet("touch " + late) == -1 && readProcess("touch " + late).output == nullptr,
                    "a command started after the end");
            const int slot = addChildGroup(started.group);
            // Had it run on, it would end by itself at the end of its input.
            const int status = closeProcess(started);
            removeChildGroup(slot);
            require(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "a group added after the end ran on");
            require(!stopRequested(), "the end was taken as a stop request");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(late));
}

} // namespace
