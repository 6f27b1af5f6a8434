#include "app/stop_signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

// Shared with the signal handler, so plain process-wide values: the handler
// reads the cleanup only while `cleanupArmed` says it is complete.
volatile sig_atomic_t stopSignals = 0;
volatile sig_atomic_t cleanupArmed = 0;
pid_t cleanupGroup = -1;
char cleanupFile[PATH_MAX + 1] = {};

void onStopSignal(int signal) {
    if (stopSignals < 2) stopSignals = stopSignals + 1;
    if (stopSignals < 2) return;
    if (cleanupArmed) {
        if (cleanupGroup > 0) ::kill(-cleanupGroup, SIGKILL);
        ::unlink(cleanupFile);
    }
    // Ends as the signal's default would: the caller sees which one.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() {
    return stopSignals > 0;
}

void setStopCleanup(pid_t encoderGroup, const std::string& unfinishedFile) {
    cleanupArmed = 0;
    // A name cut short could be another file's: such a name is not removed.
    if (unfinishedFile.size() >= sizeof cleanupFile) return;
    cleanupGroup = encoderGroup;
    std::memcpy(cleanupFile, unfinishedFile.c_str(), unfinishedFile.size() + 1);
    cleanupArmed = 1;
}

void clearStopCleanup() {
    cleanupArmed = 0;
}
