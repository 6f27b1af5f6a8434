// Stop requests: SIGINT, SIGTERM and SIGHUP ask a program to stop. The first
// request ends the frame loop as the window's close button does, so that a clip
// being recorded is finished, checked and kept, and ends at once the programs
// started for later use (downloads, playlist listings); the program then ends
// by that signal, so that its caller sees it. A second request, while the
// clean-up takes its time, ends the process at once after stopping the clip's
// encoder and removing its unfinished file.
//
// One request may arrive twice (`timeout` signals the program and then its
// process group): the same signal again within half a second is a copy of the
// request, not a second one. Everything the signal handler touches is a
// process-wide value it may use safely: atomics, a fixed table and a fixed
// name buffer.
#pragma once

#include <string>
#include <sys/types.h>

// Catches SIGINT, SIGTERM and SIGHUP as stop requests. One that was ignored
// when the program started stays ignored (a script meant it so).
void catchStopSignals();

// True once a stop was requested.
bool stopRequested();

// Takes `signal` as the stop request when none came yet, as the handler would:
// for a stop signal known to have reached this process's group (it ended a
// child that was still in the group).
void requestStop(int signal);

// True for SIGINT, SIGTERM and SIGHUP.
bool isStopSignal(int signal);

// Ends the process by the first request's signal: its default action
// restored, then raised. Call it after the clean-up, with output flushed.
[[noreturn]] void endByStopSignal();

// Process groups of programs started for later use: the first stop request
// (or endChildGroups) ends them with SIGKILL. A group is added after it is
// started and removed before its leader is reaped, so that a group id the
// system may give out again is never signalled. addChildGroup returns the
// slot to remove (having ended the group when the program is stopping), or -1
// when the table is full and the group was ended at once.
int addChildGroup(pid_t group);
void removeChildGroup(int slot);

// Ends every added group and lets no new one start: the program is ending.
void endChildGroups();

// True once a stop was requested or endChildGroups ran: no program for later
// use may start.
bool childGroupsEnded();

// What a second request cleans up: the encoder's process group and the file it
// writes (a name longer than PATH_MAX is not removed).
void setStopCleanup(pid_t encoderGroup, const std::string& unfinishedFile);
void clearStopCleanup();

// For tests only: the handler's clock (CLOCK_MONOTONIC nanoseconds) reads
// `nanoseconds` from now on, so that a test can place a signal just inside or
// past the copy window without waiting; a negative value gives the system's
// clock back.
void setStopClockForTests(long long nanoseconds);
