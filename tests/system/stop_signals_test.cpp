// Stop requests, each in a process of its own (death tests): which signals
// ask, what a copy and a second request do, what a stop ends, and how the
// process ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system/platform.h"
#include "system/stop_signals.h"
#include "process_deadline.h"
#include "sound_files.h"
#include "waiting.h"

namespace fs = std::filesystem;

namespace {

// Each test ends within this, or fails, as the other tests that start
// processes do: a stop takes milliseconds.
constexpr double DEADLINE = 20.0;
// Each death test's process ends after this, sooner than the test's deadline,
// so that one that hangs fails with its own status.
constexpr unsigned PROCESS_DEADLINE_SECONDS = 10;
// How long a command may take to start or, killed, to go: a test waits for a
// few, within its deadline.
constexpr double WAIT_SECONDS = 5.0;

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

// Waits until `path` exists (the command started); false after WAIT_SECONDS.
bool awaitFile(const fs::path& path) {
    return waitUntil([&] { return fs::exists(path); }, WAIT_SECONDS);
}

// Waits until `pid` is gone (or a zombie); false after WAIT_SECONDS.
bool gone(pid_t pid) {
    return waitUntil([pid] { return !processAlive(pid); }, WAIT_SECONDS);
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
                setStopCleanup(unfinished.string());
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
            setStopCleanup(kept.string());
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
            require(awaitFile(downloading), "the download did not start");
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

namespace {

// In a death test's process: waits until `count` commands wrote their ids to
// `path`; a command that never does fails the process with a message.
void awaitIds(const fs::path& path, size_t count) {
    require(waitUntil([&] { return processIdsIn(path).size() >= count; }, WAIT_SECONDS),
            "the commands did not all start");
}

// In a death test's process, before it starts commands: a command that a
// fault leaves running must not hold the test, so they get neither the death
// test's pipe nor the test's standard output.
void keepCommandsOffTheTestsPipes() {
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
}

// A command that writes its shell's process id to `ids`, then waits.
std::string writesItsIdAndWaits(const fs::path& ids) {
    return "echo $$ >> " + shellQuote(ids.string()) + "; exec sleep 600";
}

} // namespace

// A hard stop: SIGQUIT (Ctrl-\) at any time, or a second request. It ends
// every command the program started at once (the clip's encoder, a download,
// a review send that a first stop leaves to finish), removes the encoder's
// unfinished file, writes the report prepared for it, and ends the process by
// its signal (SIGQUIT without a core file here).
TEST(StopSignalsDeathTest, AHardStopEndsEverythingAndSaysWhatItLeft) {
    DeathTestDeadline deadline(DEADLINE);
    const struct {
        const char* name;
        std::vector<int> signals;  // raised in turn
    } cases[] = {
        {"SIGQUIT first", {SIGQUIT}},
        {"SIGINT, then SIGQUIT", {SIGINT, SIGQUIT}},
        {"SIGTERM, then SIGINT", {SIGTERM, SIGINT}},
    };
    for (const auto& c : cases) {
        TempFolder tmp;
        const fs::path unfinished = tmp / "unfinished.mp4";
        const fs::path ids = tmp / "ids";
        writeTextFile(unfinished, "part of a clip");
        EXPECT_EXIT(
            {
                startDeadline();
                keepCommandsOffTheTestsPipes();
                const rlimit noCore{};  // no core file
                ::setrlimit(RLIMIT_CORE, &noCore);
                catchStopSignals();
                WritingProcess encoder = writeProcess(writesItsIdAndWaits(ids));
                require(encoder.input != nullptr, "no encoder");
                setStopCleanup(unfinished.string());
                setHardStopReport("[clip] stopped at once: nothing recorded\n");
                std::thread download([&] { runQuiet(writesItsIdAndWaits(ids)); });
                std::thread send([&] { runCommand(writesItsIdAndWaits(ids)); });
                awaitIds(ids, 3);
                for (const int signal : c.signals) ::raise(signal);
                std::_Exit(0);
            },
            testing::KilledBySignal(c.signals.back()), "^\\[clip\\] stopped at once: nothing recorded\n$")
            << c.name;
        EXPECT_FALSE(fs::exists(unfinished)) << c.name;
        // The process has ended: every id it waited for is there.
        const std::vector<pid_t> started = processIdsIn(ids);
        EXPECT_EQ(started.size(), 3u) << c.name;
        for (const pid_t id : started) EXPECT_TRUE(gone(id)) << c.name << ": " << id;
    }
}

// A hard stop that comes while an old file is written over in place waits for
// the write to end (it would leave the file half old, half new), then ends
// the process by its signal; nothing else of the program runs on.
TEST(StopSignalsDeathTest, AHardStopWaitsForAWriteOverAnOldFile) {
    DeathTestDeadline deadline(DEADLINE);
    const struct {
        const char* name;
        std::vector<int> signals;  // raised in turn while the write runs
    } cases[] = {
        {"SIGQUIT", {SIGQUIT}},
        {"SIGTERM, then SIGINT", {SIGTERM, SIGINT}},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                startDeadline();
                const rlimit noCore{};  // no core file
                ::setrlimit(RLIMIT_CORE, &noCore);
                catchStopSignals();
                {
                    const HardStopHold writing;
                    for (const int signal : c.signals) ::raise(signal);
                    std::fprintf(stderr, "the write went on\n");
                }
                std::fprintf(stderr, "the program went on\n");
                std::_Exit(0);
            },
            testing::KilledBySignal(c.signals.back()), "^the write went on\n$")
            << c.name;
    }
}

// The program's end (endChildGroups) ends every command it started while it
// still runs, a review send too: the viewer ends the send it waited for so.
TEST(StopSignalsDeathTest, TheEndEndsASendToo) {
    DeathTestDeadline deadline(DEADLINE);
    TempFolder tmp;
    const fs::path ids = tmp / "ids";
    EXPECT_EXIT(
        {
            startDeadline();
            keepCommandsOffTheTestsPipes();
            int status = 0;
            std::thread send([&] { status = runCommand(writesItsIdAndWaits(ids)); });
            awaitIds(ids, 1);
            endChildGroups();
            send.join();
            require(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the send was not ended");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A closed standard output (SIGPIPE: `orvalis ... | head`) is a stop request:
// it ends the commands for later use, and the run ends by SIGPIPE after its
// clean-up. After a request (its own, or Ctrl-C, which ends the reader too) it
// is none, as the clean-up's own lines meet the closed output: their writes
// fail with EPIPE. A write to a command that has ended fails with EPIPE too
// while the pipe signal is held, and asks nothing, nor does closing such a
// command with bytes left for it; a write to any other pipe whose reader left
// (a FIFO a picture is written into) fails, unheld, and asks nothing either.
TEST(StopSignalsDeathTest, AClosedOutputIsARequest) {
    DeathTestDeadline deadline(DEADLINE);
    for (const int first : {SIGPIPE, SIGINT}) {
        TempFolder tmp;
        const fs::path ids = tmp / "ids";
        EXPECT_EXIT(
            {
                startDeadline();
                keepCommandsOffTheTestsPipes();
                catchStopSignals();
                WritingProcess ended = writeProcess("exit 0");
                require(ended.input != nullptr, "no command");
                {
                    const HeldPipeSignal held;
                    // The command's pipe takes bytes until the command is gone.
                    int failure = 0;
                    require(waitUntil(
                                [&] {
                                    if (::write(::fileno(ended.input), "x", 1) == 1) return false;
                                    failure = errno;
                                    return true;
                                },
                                WAIT_SECONDS),
                            "the ended command's pipe still takes bytes");
                    require(failure == EPIPE, "no EPIPE from an ended command");
                }
                require(!stopRequested(), "an ended command's pipe asked to stop");
                closeProcess(ended);
                // Closing a command that has ended (a dead encoder), bytes still
                // buffered for it: the close's last write meets its closed pipe.
                WritingProcess dead = writeProcess("exit 3");
                require(dead.input != nullptr && std::fputs("a frame", dead.input) >= 0, "no command");
                require(waitUntil([&] { return !processAlive(dead.group); }, WAIT_SECONDS),
                        "the dead command did not end");
                const int deadStatus = closeProcess(dead);
                require(WIFEXITED(deadStatus) && WEXITSTATUS(deadStatus) == 3, "the dead command's status was lost");
                require(!stopRequested() && !outputClosed(), "closing an ended command asked to stop");
                int other[2];
                require(::pipe(other) == 0, "no pipe");
                ::close(other[0]);
                require(::write(other[1], "picture", 7) < 0 && errno == EPIPE, "the left pipe took bytes");
                require(!stopRequested() && !outputClosed(), "another pipe's reader that left asked to stop");

                int quietStatus = 0;
                std::thread download([&] { quietStatus = runQuiet(writesItsIdAndWaits(ids)); });
                awaitIds(ids, 1);
                // Standard output's reader leaves.
                int output[2];
                require(::pipe(output) == 0 && ::dup2(output[1], STDOUT_FILENO) == STDOUT_FILENO, "no pipe");
                ::close(output[0]);
                ::close(output[1]);
                if (first == SIGPIPE)
                    require(::write(STDOUT_FILENO, "line\n", 5) < 0 && errno == EPIPE, "the closed output took a line");
                else
                    ::raise(first);
                require(stopRequested(), "no request");
                download.join();
                require(WIFSIGNALED(quietStatus) && WTERMSIG(quietStatus) == SIGKILL, "the download was not ended");
                require(::write(STDOUT_FILENO, "line\n", 5) < 0 && errno == EPIPE, "the clean-up's line did not fail");
                std::fputs("cleaned up\n", stderr);
                endByStopSignal();
            },
            testing::KilledBySignal(first), "cleaned up")
            << strsignal(first);
    }
}
