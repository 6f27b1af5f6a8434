// Lines for scripts on standard output (shot, review and clip lines, scene
// codes): whether they arrived, and saying so when they did not, so that a
// run whose lines were lost (a full disk, a closed descriptor) does not end
// as if they had been read.
#pragma once

#include <cstdio>
#include <string>

// Opens each of descriptors 0 to 2 that was closed when the program started,
// so that nothing it opens later (the window's connection, a file) takes its
// place and gets what is meant for the closed one: standard input and error on
// /dev/null (nothing to read, what is written goes), standard output on
// /dev/null open for reading alone, so that writes to it still fail with
// EBADF and a run whose lines were lost says so. Call it first in main.
void openClosedStandardDescriptors();

// True when `path` names what standard output writes to: /dev/stdout,
// /dev/fd/1, /proc/self/fd/1, or another name of its file, a file also named
// by "> path" (a terminal or /dev/null named twice keeps no picture). A
// standard output that was closed (opened for reading alone) is no file that
// is written.
bool isStandardOutput(const std::string& path);

// Sends what the program prints on stdout from here on to standard error, for
// a run whose picture or clip is written to its standard output: that file
// then holds the picture alone. Descriptor 1 stays as it is, for the picture
// and for telling that its reader left (a stop request). The lines are then
// standard error's, unchecked as all of its lines are.
void linesToStandardError();

// Flushes `stream`: 0 when all that was written to it arrived, else why not:
// errno as the failed write left it (set errno to 0 before writing to keep
// it), EIO when no reason was kept.
int flushError(std::FILE* stream);

// Flushes standard output: true when all written to it arrived, and always
// once the lines go to standard error; otherwise false, with "KIND could not
// write to standard output: REASON" on standard error (the reason kept as by
// flushError, left out when none was; nothing said when the output's reader
// left, which stops the run).
// The loss is told once: the stream's error is cleared.
bool standardOutputArrived(const char* kind);
