// Stop requests: SIGINT, SIGTERM and SIGHUP ask a program to stop, and so does
// SIGPIPE from a closed standard output (`orvalis ... | head`); a SIGPIPE from
// any other pipe only fails its write (EPIPE). The first request ends the
// frame loop as the window's close button does, so that a clip being recorded
// is finished, checked and kept, and ends at once the programs started for
// later use (downloads, playlist listings); the program then ends by that
// signal, so that its caller sees it. A SIGPIPE after a request is none: the
// clean-up's own lines may meet the closed output too.
//
// A hard stop, a second request while the clean-up takes its time or SIGQUIT
// (Ctrl-\) at any time, ends the process at once by that signal, after ending
// every program it started (the clip's encoder, downloads, listings, a review
// send) and removing the encoder's unfinished file, and says on standard error
// what it left (a line prepared beforehand). Only a write over an old file
// makes it wait, the moment that write takes (HardStopHold).
//
// One request may arrive twice (`timeout` signals the program and then its
// process group): the same signal again within half a second is a copy of the
// request, not a second one. Everything the signal handler touches is a
// process-wide value it may use safely: atomics, a fixed table and fixed
// buffers (the unfinished file's name, the hard stop's report).
#pragma once

#include <string>
#include <sys/types.h>

// Catches SIGINT, SIGTERM, SIGHUP and SIGPIPE (from standard output) as stop
// requests and SIGQUIT as a hard stop. One that was ignored when the program
// started stays ignored (a script meant it so).
void catchStopSignals();

// True once a stop was requested.
bool stopRequested();

// True once SIGPIPE was caught from standard output: a write met its pipe
// after its reader had left.
bool outputClosed();

// Takes `signal` as the stop request when none came yet, as the handler would
// when it caught it.
void requestStop(int signal);

// Ends the process by the first request's signal: its default action
// restored, then raised. Call it after the clean-up, with output flushed.
[[noreturn]] void endByStopSignal();

// Ends the process by `signal` as its default action does (for a signal whose
// default ends nothing, with 128 + signal). Safe in a signal handler.
[[noreturn]] void endBySignal(int signal);

// When a stop ends an added process group (with SIGKILL): at the first request
// (programs started for later use: downloads, listings), or only at a hard
// stop or endChildGroups (a review send, which a stopping viewer waits for).
enum class GroupEnd { AtFirstStop, AtHardStop };

// Process groups of programs this one started. A group is added after it is
// started and removed before its leader is reaped, so that a group id the
// system may give out again is never signalled. addChildGroup returns the
// slot to remove (having ended the group when the program is past the point
// where `end` says it ends), or -1 when the table is full and the group was
// ended at once.
int addChildGroup(pid_t group, GroupEnd end = GroupEnd::AtFirstStop);
void removeChildGroup(int slot);

// Ends every added group, and any added later: the program is ending. No
// program for later use starts after it.
void endChildGroups();

// True once a stop was requested or endChildGroups ran: no program for later
// use may start.
bool childGroupsEnded();

// The file a hard stop removes: the encoder's unfinished clip (a name longer
// than PATH_MAX is not removed). The encoder itself is an added group.
void setStopCleanup(const std::string& unfinishedFile);
void clearStopCleanup();

// While one lives, a hard stop waits for it to end, so that an old file being
// written over in place is never left half old, half new: the hard stop then
// happens as the last hold ends. Nothing else waits; a hold lasts as long as
// a write of a file's bytes.
class HardStopHold {
public:
    HardStopHold();
    ~HardStopHold();
    HardStopHold(const HardStopHold&) = delete;
    HardStopHold& operator=(const HardStopHold&) = delete;
};

// The text a hard stop writes to standard error, a whole line or several,
// saying what the stop left; none when cleared. Text that does not fit the
// fixed buffer (about PATH_MAX) is not kept.
void setHardStopReport(const std::string& text);
void clearHardStopReport();

// For tests only: the handler's clock (CLOCK_MONOTONIC nanoseconds) reads
// `nanoseconds` from now on, so that a test can place a signal just inside or
// past the copy window without waiting; a negative value gives the system's
// clock back.
void setStopClockForTests(long long nanoseconds);
