// Small wrappers around the operating system: standard folders, finding a tool
// on the search path, quoting for the shell and running shell commands. They
// hold no state, never throw and print nothing; failures show in the results.
// Every platform difference of the music side lives here.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/types.h>

// The folder holding the running program; the working directory when the
// system cannot tell, an empty path when the path cannot be made canonical.
std::filesystem::path executableDir();

// HOME, or "." when it is not set.
std::filesystem::path homeDir();

// The per-user cache folder (not created here): HOME/Library/Caches on macOS;
// elsewhere XDG_CACHE_HOME when it is an absolute path, else HOME/.cache.
std::filesystem::path cachesDir();

// The first regular file named `name` in a folder of PATH, or "" when none.
std::string findOnPath(const std::string& name);

// `text` in single quotes, safe to paste into a shell command.
std::string shellQuote(const std::string& text);

// `text` as one shell word to print for the user to copy: what prints as it is
// goes in single quotes as with shellQuote, and each character that would act
// on a terminal (a control, a C1 control, a byte that is not UTF-8) is written
// as ANSI-C quoted escapes ($'\e', $'\n', $'\xc2\x9b') beside them, which bash
// and zsh read back byte for byte.
std::string shellQuoteToPrint(const std::string& text);

// Runs `command` through the shell with its output discarded and waits for it;
// returns the shell's raw status (0 for success).
int runQuiet(const std::string& command);

// Starts `command` (its standard error discarded) with a pipe from its standard
// output; null when it cannot be started.
FILE* readProcess(const std::string& command);

// A command started with a pipe to its standard input.
struct WritingProcess {
    FILE* input = nullptr;  // null when the command could not be started
    pid_t group = -1;       // its process id, which is also its process group's
};

// Starts `command` through the shell with a pipe to its standard input, in a
// process group of its own: a Ctrl-C at the terminal reaches this program
// alone, which ends the command by closing the pipe. SIGPIPE is at its default
// in the command whatever it is here.
WritingProcess writeProcess(const std::string& command);

// Closes a pipe from readProcess, waits for the command and returns its raw status.
int closeProcess(FILE* pipe);

// Closes the pipe to a command from writeProcess, waits for it and returns
// its raw status (-1 when it never started).
int closeProcess(WritingProcess& process);

// Flushes standard output at every newline.
void lineBufferStdout();
