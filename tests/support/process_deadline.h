// A deadline of its own for a test that starts processes: a command that
// hangs (a pipe end leaking into it, say) fails the test with a message
// instead of holding it until CTest's limit.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class ProcessDeadline {
public:
    // From `seconds` on, the test fails and every process this program started
    // is ended with its process group, so that what waits for them returns.
    explicit ProcessDeadline(double seconds);
    ~ProcessDeadline();
    ProcessDeadline(const ProcessDeadline&) = delete;
    ProcessDeadline& operator=(const ProcessDeadline&) = delete;

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;
    std::thread watch;  // last: it uses the members above
};

// Ends every child process of this program, with the process group it leads.
void endChildProcesses();

// A death test's deadline in the test's own program: a ProcessDeadline, for
// which the commands that a death test's process leaves behind when it ends
// become this program's children (Linux), so that the deadline, and the end
// of the test, end them too.
class DeathTestDeadline {
public:
    explicit DeathTestDeadline(double seconds);
    ~DeathTestDeadline();  // ends what is left
    DeathTestDeadline(const DeathTestDeadline&) = delete;
    DeathTestDeadline& operator=(const DeathTestDeadline&) = delete;

private:
    ProcessDeadline deadline;
};

// The deadline inside a death test's process: after `seconds` it runs
// `atDeadline` (which ends the commands it started) and ends the process with
// status 101, saying so on standard error. The commands it starts do not hold gtest's pipe from it open,
// so the test sees its end as it ends.
void startDeathTestDeadline(unsigned seconds, void (*atDeadline)());
