// Running a program from a test: its output goes to files that the test polls
// while the program runs.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <sys/types.h>

#include "sound_files.h"
#include "waiting.h"

class RunningProgram {
public:
    // Starts the shell command line `command` through bash, in a process group
    // of its own (stopping it stops every process it started).
    explicit RunningProgram(const std::string& command);
    ~RunningProgram();  // stops it when it still runs
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Waits until `text` is on standard output `times` times; false after
    // `seconds` or when the program ended without printing it.
    bool waitForOutput(const std::string& text, double seconds, int times = 1);
    // Waits for the program to end; its exit status, or -1 when it did not end
    // by itself within `seconds` (it is stopped then) or ended by a signal.
    int waitForExit(double seconds);
    void stop();
    // Sends `signal` to the program's whole process group, as a terminal's
    // Ctrl-C does, or to the shell's process alone (the program itself when
    // the command starts with exec).
    void sendSignal(int signal, bool wholeGroup);
    // The signal that ended the program, 0 when it exited or still runs.
    int endingSignal() const { return signalled; }
    // The process id of the shell, which is the program's when the command starts with exec.
    pid_t id() const { return child; }

    std::string out() const;
    std::string err() const;

private:
    bool reap(bool block);

    TempFolder folder;
    pid_t child = -1;
    bool running = false;
    int status = -1;
    int signalled = 0;
};

// Runs `command` to its end (stopped after `seconds`): the exit status, with
// the output in out and err.
int runProgram(const std::string& command, double seconds, std::string& out, std::string& err);

// Runs the shell command line `command` through bash as a terminal's shell
// would: in a session of its own whose controlling terminal is a
// pseudo-terminal, in its foreground group. The exit status (-1 when it did
// not end within `seconds`, when it is killed, or ended by a signal), with
// what reached the terminal in `shown`.
int runInTerminal(const std::string& command, double seconds, std::string& shown);

// The words that start a command as the first process of a PID namespace of
// its own, as sandboxes start programs (its process group made outside, where
// the namespace cannot see it): `unshare --pid --fork --mount-proc` as root,
// or in a user namespace of its own where those are allowed. Empty, with the
// reason in `why`, where neither works here.
std::string pidNamespacePrefix(std::string& why);

// Counts the occurrences of `needle` in `text`.
int countOf(const std::string& text, const std::string& needle);

// Waits until the main thread of the process `pid` sleeps in an open or a
// nanosleep: where a program waits for a FIFO's reader, blocked in the open
// or pausing between tries (a program drawing frames does neither). False
// after `seconds`, or at once when the process has ended.
bool waitForSleepInOpenOrPause(pid_t pid, double seconds);

// What the process `writer` writes into the FIFO `fifo`, read to the end once
// it opened the FIFO and wrote (the reader does not wait for it in the open,
// so that a writer that ended first cannot hold the test); with `fullFirst`
// only once the pipe is full, so that the writer waits for room. Empty when
// it wrote nothing within `seconds` or ended first.
std::string readFifoOnceOpened(const std::filesystem::path& fifo, pid_t writer, double seconds,
                               bool fullFirst = false);

// Width and height from a PNG file's header; (0, 0) when there is none.
std::pair<int, int> pngSize(const std::filesystem::path& path);

// Width and height of the PNG that `bytes` hold and nothing else: decoded
// whole, from its signature at the start to its end chunk at the end; (0, 0)
// when anything else is in them (a line before or after the picture).
std::pair<int, int> pngAloneSize(const std::string& bytes);
