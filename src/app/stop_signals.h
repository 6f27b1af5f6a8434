// SIGINT and SIGTERM as requests to stop the game. The first ends the frame
// loop as the window's close button does, so that a clip being recorded is
// finished, checked and kept; a second, while that takes its time, ends the
// process at once after stopping the clip's encoder and removing its
// unfinished file.
#pragma once

#include <string>
#include <sys/types.h>

void catchStopSignals();

// True once a stop signal has come.
bool stopRequested();

// What a second signal cleans up: the encoder's process group and the file it
// writes (a name longer than PATH_MAX is not removed).
void setStopCleanup(pid_t encoderGroup, const std::string& unfinishedFile);
void clearStopCleanup();
