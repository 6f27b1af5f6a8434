#include "system/stop_signals.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// The signals that ask to stop (SIGINT, SIGTERM, SIGHUP, SIGPIPE) and SIGQUIT.
constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
// The same signal again this soon after the first request is a copy of it.
constexpr long long COPY_WINDOW_NS = 500'000'000;
constexpr int MAX_CHILD_GROUPS = 64;
constexpr pid_t RESERVED_SLOT = -1;  // a slot being filled: its group is not in it yet

// Where the requests stand: none; the first being recorded; the first
// recorded; a second one came.
enum : int { NO_REQUEST, RECORDING_FIRST, FIRST_RECORDED, SECOND_CAME };

// Shared with the signal handler, so lock-free atomics and plain process-wide
// values: the handler reads the cleanup and the report only while their flag
// says they are complete.
std::atomic<int> requestState{NO_REQUEST};
std::atomic<int> firstSignal{0};
std::atomic<long long> firstAt{0};  // CLOCK_MONOTONIC nanoseconds
std::atomic<bool> groupsEnded{false};     // the groups a first stop ends
std::atomic<bool> allGroupsEnded{false};  // every group: a hard stop or the program's end
std::atomic<pid_t> childGroups[MAX_CHILD_GROUPS];  // 0: a free slot
std::atomic<bool> lastingGroups[MAX_CHILD_GROUPS];  // the slot's group ends at a hard stop only
std::atomic<bool> cleanupArmed{false};
char cleanupFile[PATH_MAX + 1] = {};
std::atomic<int> hardStopHolds{0};    // writes over old files under way
std::atomic<int> heldHardStop{0};     // the signal of a hard stop that waits for them
std::atomic<bool> pipeSignalled{false};  // SIGPIPE came from standard output: its reader left
std::atomic<long long> clockForTests{-1};  // negative: the system's clock
std::atomic<bool> reportArmed{false};
char report[PATH_MAX + 512] = {};
size_t reportLength = 0;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long long>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

long long monotonicNanoseconds() {
    if (const long long fixed = clockForTests.load(); fixed >= 0) return fixed;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Ends the groups a first stop ends, or (`all`) every group.
void killChildGroups(bool all) {
    groupsEnded.store(true);
    if (all) allGroupsEnded.store(true);
    for (int slot = 0; slot < MAX_CHILD_GROUPS; ++slot)
        if (const pid_t id = childGroups[slot].load(); id > 0 && (all || !lastingGroups[slot].load()))
            ::kill(-id, SIGKILL);
}

// Records `signal` as the first request when none came yet; false when one had.
bool recordFirstRequest(int signal, long long now) {
    int expected = NO_REQUEST;
    if (!requestState.compare_exchange_strong(expected, RECORDING_FIRST)) return false;
    firstSignal.store(signal);
    firstAt.store(now);
    requestState.store(FIRST_RECORDED);
    killChildGroups(false);
    return true;
}

// Ends everything the program started, removes the encoder's unfinished
// file, says what the stop left and ends the process by `signal`.
[[noreturn]] void stopHard(int signal) {
    requestState.store(SECOND_CAME);
    // The encoder first, so that nothing writes the file once it is gone.
    killChildGroups(true);
    if (cleanupArmed.load() && cleanupFile[0] != '\0') ::unlink(cleanupFile);
    if (reportArmed.load()) {
        for (size_t done = 0; done < reportLength;) {
            const ssize_t n = ::write(STDERR_FILENO, report + done, reportLength - done);
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) done += static_cast<size_t>(n);
        }
    }
    // Ends as the signal's default would: the caller sees which one.
    endBySignal(signal);
}

// A hard stop now, or once the last write over an old file has ended. The
// signal is set aside first and taken back by whoever finds no hold, so
// that one of the handler and the last hold's end always stops.
void stopHardWhenNoHold(int signal) {
    heldHardStop.store(signal);
    if (hardStopHolds.load() == 0)
        if (const int held = heldHardStop.exchange(0); held != 0) stopHard(held);
}

// True when standard output is a pipe or a socket whose reader has left: a
// SIGPIPE then came from it (its reader never comes back). Safe in a signal
// handler.
bool standardOutputReaderLeft() {
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

void onStopSignal(int signal) {
    const int savedErrno = errno;
    if (signal == SIGPIPE) {
        // Another pipe whose reader left (a FIFO a picture is written into)
        // fails that write with EPIPE, and asks nothing.
        if (!standardOutputReaderLeft()) {
            errno = savedErrno;
            return;
        }
        pipeSignalled.store(true);
    }
    if (signal == SIGQUIT) {
        stopHardWhenNoHold(signal);
        errno = savedErrno;
        return;
    }
    const long long now = monotonicNanoseconds();
    // A closed output is a request when it is the first; after one, the
    // clean-up's lines meet it again, and their writes fail with EPIPE.
    if (recordFirstRequest(signal, now) || signal == SIGPIPE) {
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
    stopHardWhenNoHold(signal);
    errno = savedErrno;
}

} // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : CAUGHT_SIGNALS) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (const int signal : CAUGHT_SIGNALS) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

bool stopRequested() {
    return requestState.load() != NO_REQUEST;
}

bool outputClosed() {
    return pipeSignalled.load();
}

void requestStop(int signal) {
    // The handler must not interrupt this thread while it records the request.
    sigset_t stops, previous;
    sigemptyset(&stops);
    for (const int stop : CAUGHT_SIGNALS) sigaddset(&stops, stop);
    ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
    recordFirstRequest(signal, monotonicNanoseconds());
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void endByStopSignal() {
    while (requestState.load() == RECORDING_FIRST) {
    }
    const int signal = firstSignal.load();
    endBySignal(signal != 0 ? signal : SIGTERM);
}

void endBySignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached for a signal whose default action ends the process
}

int addChildGroup(pid_t group, GroupEnd end) {
    const bool lasting = end == GroupEnd::AtHardStop;
    for (int slot = 0; slot < MAX_CHILD_GROUPS; ++slot) {
        pid_t expected = 0;
        if (!childGroups[slot].compare_exchange_strong(expected, RESERVED_SLOT)) continue;
        // The kind first: the handler reads it once it sees the group.
        lastingGroups[slot].store(lasting);
        childGroups[slot].store(group);
        // A stop that came before the group was in the table has not ended it.
        if (lasting ? allGroupsEnded.load() : groupsEnded.load()) ::kill(-group, SIGKILL);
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
    killChildGroups(true);
}

bool childGroupsEnded() {
    return groupsEnded.load();
}

void setStopCleanup(const std::string& unfinishedFile) {
    cleanupArmed.store(false);
    // A name cut short could be another file's: such a name is not removed.
    if (unfinishedFile.size() >= sizeof cleanupFile) return;
    std::memcpy(cleanupFile, unfinishedFile.c_str(), unfinishedFile.size() + 1);
    cleanupArmed.store(true);
}

void clearStopCleanup() {
    cleanupArmed.store(false);
}

HardStopHold::HardStopHold() {
    hardStopHolds.fetch_add(1);
}

HardStopHold::~HardStopHold() {
    if (hardStopHolds.fetch_sub(1) == 1)
        if (const int held = heldHardStop.exchange(0); held != 0) stopHard(held);
}

void setHardStopReport(const std::string& text) {
    reportArmed.store(false);
    if (text.size() > sizeof report) return;
    std::memcpy(report, text.data(), text.size());
    reportLength = text.size();
    reportArmed.store(true);
}

void clearHardStopReport() {
    reportArmed.store(false);
}

void setStopClockForTests(long long nanoseconds) {
    clockForTests.store(nanoseconds);
}
