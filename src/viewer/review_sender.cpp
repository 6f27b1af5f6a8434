/*
 * Builds the shell command for the review tool and runs each send on a detached thread, counting
 * overlapping sends in one shared SendTracker. startSend calls beginSend before it spawns
 * runSendCommand, whose endSend publishes the outcome once the last running send ends. The frame
 * loop only reads the status atomic. At exit, waitForSends polls that status until it leaves 1,
 * the time limit passes or a stop arrives. The tracker is shared through a shared_ptr so that a
 * detached thread keeps it alive after the viewer is gone.
 */
#include "viewer/review_sender.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "music/ascii_title.h"
#include "system/platform.h"
#include "music/sections.h"
#include "system/stop_signals.h"
#include "viewer/viewer.h"

namespace {

// How often the end of the viewer looks at the sends and for a stop.
constexpr std::chrono::milliseconds SEND_WAIT_SLICE{50};

} // namespace

std::string reviewToolPath(const std::string& sourceRoot) {
    return sourceRoot + "/tools/tallyboard.py";
}

std::string reviewCommandLine(const std::string& toolPath, const std::string& code, const char* sectionName,
                              int level, const std::string& comment) {
    // The section is one of seven fixed upper-case words and the level a digit;
    // everything else goes through the shell's single quotes.
    return "python3 " + shellQuote(toolPath) + " add --code " + shellQuote(code) + " --section " + sectionName +
           " --level " + std::to_string(level) + " --message " + shellQuote(comment);
}

void beginSend(SendTracker& tracker) {
    const std::lock_guard lock(tracker.mutex);
    // The first of a new batch clears anyFailed, so a failure from an earlier batch does not mark
    // this one, and it installs the hard-stop message once.
    if (tracker.running == 0) {
        tracker.anyFailed = false;
        setHardStopReport("[orvaview] stopped at once: the review send was ended\n");
    }
    ++tracker.running;
    tracker.status.store(1, std::memory_order_release);
}

void endSend(SendTracker& tracker, bool ok) {
    const std::lock_guard lock(tracker.mutex);
    if (!ok) tracker.anyFailed = true;
    // Only the send that brings running to 0 stores the outcome: for two sends where the first
    // fails, running goes 2, 1, 0 and status becomes 3.
    if (--tracker.running == 0) {
        tracker.status.store(tracker.anyFailed ? 3 : 2);
        clearHardStopReport();
    }
}

void runSendCommand(std::string command, SendStatus status) {
    // With exec the shell replaces itself with python3, so result is the tool's own exit status or
    // the signal that ended it.
    const int result = runCommand("exec " + command);
    const std::string killed = signalEnding(result);
    // A kill is reported only when the viewer did not end the child groups itself.
    if (!killed.empty() && !childGroupsEnded())
        std::fprintf(stderr, "[orvaview] the review tool was %s\n", killed.c_str());
    // Only result 0 counts as sent; any other exit status or a signal counts as failed.
    endSend(*status, result == 0);
}

void waitForSends(SendTracker& tracker, double seconds) {
    if (tracker.status.load() != 1) return;
    // Captured once: when a stop was already pending at entry (the quit came from Ctrl-C), only a
    // later hard stop ends the wait early.
    const bool stopping = stopRequested();
    std::fprintf(stderr, "[orvaview] waiting up to %.0f s for the review send to finish; %s ends it\n", seconds,
                 stopping ? "a second Ctrl-C" : "Ctrl-C");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (tracker.status.load() == 1) {
        const bool stopped = !stopping && stopRequested();
        // Checked every 50 ms, so a stop or the limit is acted on within about one slice.
        if (stopped || std::chrono::steady_clock::now() >= limit) {
            endChildGroups();
            if (stopped)
                std::fprintf(stderr, "[orvaview] stopped: the review send was ended\n");
            else
                std::fprintf(stderr, "[orvaview] the review send did not finish in %.0f s: ended it\n", seconds);
            return;
        }
        std::this_thread::sleep_for(SEND_WAIT_SLICE);
    }
}

bool startSend(std::string command, const SendStatus& status) {
    beginSend(*status);
    try {
        // std::thread copies its arguments, so the thread holds its own shared_ptr to the tracker.
        std::thread(runSendCommand, std::move(command), status).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "[orvaview] could not start the send: %s\n", error.what());
        // Balances the beginSend already counted, so running returns to its earlier value and the
        // status can leave 1.
        endSend(*status, false);
        return false;
    }
    return true;
}

void ViewerState::sendToDashboard() {
    // An empty or all-space comment sends nothing and shows no notice.
    if (comment.find_first_not_of(' ') == std::string::npos) return;
    const std::string tool = reviewToolPath(sourceRoot);
    std::error_code ignored;
    // The error_code overload throws no exception; any filesystem error is treated like a missing
    // tool.
    if (!std::filesystem::exists(tool, ignored)) {
        setNotice("NO DASHBOARD TOOL (NEEDS THE SOURCES)", 4.0f);
        return;
    }
    const std::string command = reviewCommandLine(tool, sceneCodeString(code),
                                                  sectionTypeName(static_cast<unsigned>(section)), level, comment);
    std::printf("[orvaview] sending to the dashboard: %s\n", terminalSafe(comment).c_str());
    std::fflush(stdout);
    // A send that could not start keeps the box open with its comment.
    if (!startSend(command, sendStatus)) return;
    typing = false;
    comment.clear();
}
