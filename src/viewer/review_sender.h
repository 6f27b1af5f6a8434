// Handing a review comment to the source tree's review tool: its command line,
// and the send threads with the status they share with the frame loop.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// What the review sends share with the frame loop. Sends may overlap: status
// stays 1 while any runs, and the last to end stores 3 when any of the
// overlapping ones failed, else 2.
struct SendTracker {
    std::atomic<int> status{0};  // 0 idle, 1 sending, 2 sent, 3 failed

    std::mutex mutex;  // guards the two below
    int running = 0;
    bool anyFailed = false;
};
// Held by the viewer and by every running send, which may outlive it.
using SendStatus = std::shared_ptr<SendTracker>;

// sourceRoot + "/tools/tallyboard.py".
std::string reviewToolPath(const std::string& sourceRoot);

// python3 TOOL add --code CODE --section SECTION --level LEVEL --message COMMENT,
// with the tool path, the code and the comment quoted for the shell.
std::string reviewCommandLine(const std::string& toolPath, const std::string& code, const char* sectionName,
                              int level, const std::string& comment);

// How long an ending viewer waits for a running send, at most.
constexpr double SEND_WAIT_SECONDS = 60.0;

// Counts a send as started (status 1). While any runs, a hard stop says that
// it ended them.
void beginSend(SendTracker& tracker);
// Counts a send as ended; the last one running stores the outcome.
void endSend(SendTracker& tracker, bool ok);

// A send thread's body: runs the command through the shell (in a process group
// of its own, left to finish when the viewer stops) and ends the send.
void runSendCommand(std::string command, SendStatus status);

// At the viewer's end: waits for the running sends, at most `seconds`, having
// said so on standard error with how to end the wait. At the limit, or at a
// stop request that comes meanwhile (after a quit), ends their process groups
// and says so; a second request does it too, at once (a hard stop).
void waitForSends(SendTracker& tracker, double seconds);

// Starts runSendCommand on a detached thread after beginSend; false (the send
// ended as failed, the reason on standard error) when no thread could start.
bool startSend(std::string command, const SendStatus& status);
