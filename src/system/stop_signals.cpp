#include "system/stop_signals.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// The same signal again this soon after the first request is a copy of it.
constexpr long long COPY_WINDOW_NS = 500'000'000;
constexpr int MAX_CHILD_GROUPS = 64;

// Where the requests stand: none; the first being recorded; the first
// recorded; a second one came.
enum : int { NO_REQUEST, RECORDING_FIRST, FIRST_RECORDED, SECOND_CAME };

// Shared with the signal handler, so lock-free atomics and plain process-wide
// values: the handler reads the cleanup only while `cleanupArmed` says it is complete.
std::atomic<int> requestState{NO_REQUEST};
std::atomic<int> firstSignal{0};
std::atomic<long long> firstAt{0};  // CLOCK_MONOTONIC nanoseconds
std::atomic<bool> groupsEnded{false};
std::atomic<pid_t> childGroups[MAX_CHILD_GROUPS];  // 0: a free slot
volatile sig_atomic_t cleanupArmed = 0;
pid_t cleanupGroup = -1;
char cleanupFile[PATH_MAX + 1] = {};
std::atomic<long long> clockForTests{-1};  // negative: the system's clock

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long long>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

long long monotonicNanoseconds() {
    if (const long long fixed = clockForTests.load(); fixed >= 0) return fixed;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void killChildGroups() {
    groupsEnded.store(true);
    for (std::atomic<pid_t>& group : childGroups)
        if (const pid_t id = group.load(); id > 0) ::kill(-id, SIGKILL);
}

// Records `signal` as the first request when none came yet; false when one had.
bool recordFirstRequest(int signal, long long now) {
    int expected = NO_REQUEST;
    if (!requestState.compare_exchange_strong(expected, RECORDING_FIRST)) return false;
    firstSignal.store(signal);
    firstAt.store(now);
    requestState.store(FIRST_RECORDED);
    killChildGroups();
    return true;
}

[[noreturn]] void endBy(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action of a stop signal ends the process
}

void onStopSignal(int signal) {
    const int savedErrno = errno;
    const long long now = monotonicNanoseconds();
    if (recordFirstRequest(signal, now)) {
        errno = savedErrno;
        return;
    }
    // Another thread is recording the first request this very moment.
    while (requestState.load() == RECORDING_FIRST) {
    }
    if (requestState.load() == FIRST_RECORDED && signal == firstSignal.load() &&
        now - firstAt.load() < COPY_WINDOW_NS) {
        errno = savedErrno;
        return;
    }
    requestState.store(SECOND_CAME);
    if (cleanupArmed) {
        if (cleanupGroup > 0) ::kill(-cleanupGroup, SIGKILL);
        ::unlink(cleanupFile);
    }
    killChildGroups();
    // Ends as the signal's default would: the caller sees which one.
    endBy(signal);
}

} // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : STOP_SIGNALS) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (const int signal : STOP_SIGNALS) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

bool stopRequested() {
    return requestState.load() != NO_REQUEST;
}

void requestStop(int signal) {
    // The handler must not interrupt this thread while it records the request.
    sigset_t stops, previous;
    sigemptyset(&stops);
    for (const int stop : STOP_SIGNALS) sigaddset(&stops, stop);
    ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
    recordFirstRequest(signal, monotonicNanoseconds());
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool isStopSignal(int signal) {
    for (const int stop : STOP_SIGNALS)
        if (signal == stop) return true;
    return false;
}

void endByStopSignal() {
    while (requestState.load() == RECORDING_FIRST) {
    }
    const int signal = firstSignal.load();
    endBy(signal != 0 ? signal : SIGTERM);
}

int addChildGroup(pid_t group) {
    for (int slot = 0; slot < MAX_CHILD_GROUPS; ++slot) {
        pid_t expected = 0;
        if (!childGroups[slot].compare_exchange_strong(expected, group)) continue;
        // A stop that came before the group was in the table has not ended it.
        if (groupsEnded.load()) ::kill(-group, SIGKILL);
        return slot;
    }
    // A group that no stop could end is not kept.
    ::kill(-group, SIGKILL);
    return -1;
}

void removeChildGroup(int slot) {
    if (slot >= 0 && slot < MAX_CHILD_GROUPS) childGroups[slot].store(0);
}

void endChildGroups() {
    killChildGroups();
}

bool childGroupsEnded() {
    return groupsEnded.load();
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

void setStopClockForTests(long long nanoseconds) {
    clockForTests.store(nanoseconds);
}
