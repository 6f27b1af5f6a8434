// Small wrappers around the operating system: standard folders, finding a tool
// on the search path, quoting for the shell and running shell commands. They
// hold no state of their own, never throw and print nothing; failures show in the results.
// Every platform difference of the programs lives here.
#pragma once

#include <cstdio>
#include <filesystem>
#include <signal.h>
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

// The system's folder for temporary files: TMPDIR when it is an absolute
// path, else /tmp.
std::filesystem::path temporaryDir();

// The first regular file named `name` in a folder of PATH, or "" when none.
std::string findOnPath(const std::string& name);

// Opens the file at `path` for reading as a stdio stream that notes why
// reading it failed: the system's reason (ENOENT, EACCES, EISDIR, EIO, ...)
// for a failed open, or for its first failed read, goes to `problem` unless
// that holds a reason already. `problem` must outlive the stream. Null when
// the file cannot be opened.
std::FILE* openNotingProblems(const std::string& path, int& problem);

// Whether the shell can run `program` as a command: a file that may be
// executed, looked for on PATH when the name holds no slash. 0, or the
// system's reason (ENOENT, EACCES, ...) when it cannot.
int programProblem(const std::string& program);

// `text` in single quotes, safe to paste into a shell command.
std::string shellQuote(const std::string& text);

// `text` as one shell word to print for the user to copy: what prints as it is
// goes in single quotes as with shellQuote, and each character that would act
// on a terminal (a control, a C1 control, a byte that is not UTF-8) is written
// as ANSI-C quoted escapes ($'\e', $'\n', $'\xc2\x9b') beside them, which bash
// and zsh read back byte for byte.
std::string shellQuoteToPrint(const std::string& text);

// Every command below runs through /bin/sh in a process group of its own, so
// that a Ctrl-C at the terminal reaches this program alone, which decides what
// ends them: one that reached a command as it started, while it was still in
// this program's group, is dropped there. So a command that a signal ended was
// sent it alone (a user's kill, the OOM killer, a crash). Each starts with no
// signal blocked and SIGPIPE at its default whatever they are here, and
// inherits no descriptor made close-on-exec. The group never outlives its
// command: what the command left running in it (a program started in the
// background) is ended as the command ends, so that a pipe from the command
// ends with it too. On Linux the group never outlives
// this program either, whatever ends it (SIGKILL too): its leader, a small
// child of this program that starts the command and ends with its status, then
// ends the group. The thread that starts a command must be the one that waits
// for it, as the calls below do: the system tells the leader when that thread
// ends. The terminal's job control never stops a command in its background
// group: a write to the terminal goes through (`stty tostop` would stop it), a
// read from it fails, and a Ctrl-Z that reached it as it started, before its
// group was its own, is undone.

// How a command's raw status from the calls below says that a signal ended
// it, for a message: "killed by SIGKILL" ("killed by signal 40" for one
// without a name here); "" when it ended otherwise or never started. A
// command that is one program is given as `exec PROGRAM ...`, so that the
// shell becomes the program: else the shell runs it as its child and ends
// with status 128 + the signal when a signal ends it, which reads as an exit.
std::string signalEnding(int status);

// Runs `command` with its standard input empty and its output discarded, and
// waits for it; returns the shell's raw status (0 for success), -1 when it
// could not start. A stop request ends it, and none starts once the program
// is stopping (see stop_signals.h).
int runQuiet(const std::string& command);

// Runs `command` with its output going where this program's goes and waits
// for it; the shell's raw status, -1 when it could not start. A stop request
// leaves it to finish; a hard stop or endChildGroups ends it.
int runCommand(const std::string& command);

// A command started with a pipe from its standard output.
struct ReadingProcess {
    FILE* output = nullptr;  // null when the command could not be started
    pid_t group = -1;        // its process id, which is also its process group's
    int slot = -1;           // its place among the groups a stop ends
};

// Starts `command` (its standard input empty, its standard error discarded)
// with a pipe from its standard output. A stop request ends it, and none
// starts once the program is stopping.
ReadingProcess readProcess(const std::string& command);

// Closes the pipe from a command from readProcess, waits for it and returns
// its raw status (-1 when it never started).
int closeProcess(ReadingProcess& process);

// A command started with a pipe to its standard input.
struct WritingProcess {
    FILE* input = nullptr;  // null when the command could not be started
    pid_t group = -1;       // its process id, which is also its process group's
    int slot = -1;          // its place among the groups a hard stop ends
};

// Starts `command` with a pipe to its standard input; it ends when the pipe
// is closed. A stop request leaves it to the caller (the clip's encoder
// finishes the clip); a hard stop or endChildGroups ends it.
WritingProcess writeProcess(const std::string& command);

// Closes the pipe to a command from writeProcess, waits for it and returns
// its raw status (-1 when it never started).
int closeProcess(WritingProcess& process);

// True when `fd` writes into a pipe or FIFO that no reader holds any longer:
// what is written there is lost (EPIPE).
bool pipeReaderGone(int fd);

// While one lives, SIGPIPE is held back in this thread, so that a write to a
// command from writeProcess that has ended fails with EPIPE and does nothing
// else, whatever this program does with SIGPIPE (its default ends the
// program). A SIGPIPE the writes raised is dropped when it goes.
class HeldPipeSignal {
public:
    HeldPipeSignal();
    ~HeldPipeSignal();
    HeldPipeSignal(const HeldPipeSignal&) = delete;
    HeldPipeSignal& operator=(const HeldPipeSignal&) = delete;

private:
    sigset_t previous;
};

// Flushes standard output at every newline.
void lineBufferStdout();
