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
