// Operating-system wrappers: folders, the search path, shell quoting, and
// commands run in process groups of their own (what ends them, what they
// inherit).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "system/platform.h"
#include "process_deadline.h"
#include "program_runner.h"
#include "sound_files.h"
#include "waiting.h"

namespace fs = std::filesystem;

namespace {

// Sets (or unsets, with nullopt) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name(name) {
        if (const char* old = std::getenv(name)) saved = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved) setenv(name, saved->c_str(), 1);
        else unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

// Each test that starts a process ends within this, or fails: a started
// command takes milliseconds.
constexpr double DEADLINE = 20.0;

std::string readAll(FILE* pipe) {
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    return text;
}

// What `pipe` gives up to its end; nothing when it has not ended within
// `seconds`.
std::optional<std::string> readAllWithin(FILE* pipe, double seconds) {
    const int fd = ::fileno(pipe);
    std::string text;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) return std::nullopt;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) return text;
    }
}

} // namespace

TEST(ShellQuote, WrapsTextInSingleQuotes) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", "''"},
        {"it's", "'it'\\''s'"},
        {"$HOME and more", "'$HOME and more'"},
        {"back\\slash\nnew line", "'back\\slash\nnew line'"},
    };
    for (const auto& c : cases) EXPECT_EQ(shellQuote(c.in), c.out) << c.in;
}

TEST(ShellQuote, SurvivesTheShell) {
    ProcessDeadline deadline(DEADLINE);
    const std::string text = "it's $HOME `x` \"q\" \\ ;&|";
    ReadingProcess process = readProcess("printf '%s' " + shellQuote(text));
    ASSERT_NE(process.output, nullptr);
    EXPECT_EQ(readAll(process.output), text);
    EXPECT_EQ(closeProcess(process), 0);
}

// A word printed for the user to paste: nothing in it acts on a terminal, and
// bash and zsh (where installed) read it back byte for byte.
TEST(ShellQuoteToPrint, PastesBackExactly) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", "''"},
        {"songs/it's caf\u00e9 \u65e5\u672c.wav", "'songs/it'\\''s caf\u00e9 \u65e5\u672c.wav'"},
        {"esc\x1b[31m", "'esc'$'\\e''[31m'"},
        {"new\nline\ttab", "'new'$'\\n''line'$'\\t''tab'"},
        {"\x1b\x7f" "end", "$'\\e\\x7f''end'"},
        {"csi\xc2\x9b" "2J", "'csi'$'\\xc2\\x9b''2J'"},
        {"bad\xff", "'bad'$'\\xff'"},
        {"cut\xe3\x81", "'cut'$'\\xe3\\x81'"},
        // Text that looks like quoting stays text.
        {"$'\\e' `x` \"q\" \\ ;&|", "'$'\\''\\e'\\'' `x` \"q\" \\ ;&|'"},
    };
    ProcessDeadline deadline(DEADLINE);
    std::vector<std::string> shells = {"bash"};
    if (!findOnPath("zsh").empty()) shells.push_back("zsh -f");
    for (const auto& c : cases) {
        const std::string word = shellQuoteToPrint(c.in);
        EXPECT_EQ(word, c.out) << c.in;
        for (unsigned char byte : word) EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << word;
        EXPECT_EQ(word.find("\xc2\x9b"), std::string::npos) << word;
        EXPECT_EQ(word.find('\xff'), std::string::npos) << word;
        for (const std::string& shell : shells) {
            ReadingProcess process = readProcess(shell + " -c " + shellQuote("printf '%s' " + word));
            ASSERT_NE(process.output, nullptr);
            EXPECT_EQ(readAll(process.output), c.in) << shell << ": " << word;
            EXPECT_EQ(closeProcess(process), 0);
        }
    }
}

TEST(FindOnPath, TakesTheFirstRegularFileInPathOrder) {
    TempFolder tmp;
    fs::create_directories(tmp / "a" / "tool");  // a folder of the same name is skipped
    fs::create_directories(tmp / "b");
    fs::create_directories(tmp / "c");
    writeTextFile(tmp / "b" / "tool", "not executable");  // found all the same
    writeTextFile(tmp / "c" / "tool", "");
    const std::string a = (tmp / "a").string(), b = (tmp / "b").string(), c = (tmp / "c").string();

    {
        ScopedEnv path("PATH", a + ":" + b + "/:" + c);
        EXPECT_EQ(findOnPath("tool"), b + "/tool");  // no double slash
        EXPECT_EQ(findOnPath("missing"), "");
        // An absolute name stands on its own.
        EXPECT_EQ(findOnPath((tmp / "c" / "tool").string()), (tmp / "c" / "tool").string());
    }
    {
        ScopedEnv path("PATH", std::nullopt);
        EXPECT_EQ(findOnPath("tool"), "");
    }
}

TEST(FindOnPath, EmptyPiecesDoNotMeanTheCurrentFolder) {
    TempFolder tmp;
    writeTextFile(tmp / "onlyhere", "");
    const fs::path before = fs::current_path();
    fs::current_path(tmp.path());
    std::string found;
    {
        ScopedEnv path("PATH", ":/nonexistent-folder::");
        found = findOnPath("onlyhere");
    }
    fs::current_path(before);
    EXPECT_EQ(found, "");
}

TEST(Folders, ExecutableDirHoldsThisProgram) {
    fs::path dir = executableDir();
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(dir / "system_tests"))
        << dir;
}

TEST(Folders, HomeAndCachesWithoutHome) {
    ScopedEnv home("HOME", std::nullopt);
    {
        ScopedEnv xdg("XDG_CACHE_HOME", std::nullopt);
        EXPECT_EQ(homeDir(), fs::path("."));
        EXPECT_EQ(cachesDir(), fs::path(".") / ".cache");
        EXPECT_TRUE(cachesDir().is_relative());
    }
    {
        ScopedEnv xdg("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
        EXPECT_EQ(cachesDir(), fs::path(".") / ".cache");
    }
    {
        ScopedEnv xdg("XDG_CACHE_HOME", "/var/cache/me");
        EXPECT_EQ(cachesDir(), fs::path("/var/cache/me"));
    }
}

TEST(Folders, HomeAndCachesWithHome) {
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv xdg("XDG_CACHE_HOME", "");
    EXPECT_EQ(homeDir(), fs::path("/home/someone"));
    EXPECT_EQ(cachesDir(), fs::path("/home/someone/.cache"));
}

TEST(Processes, RunQuietDiscardsOutputAndReturnsTheStatus) {
    ProcessDeadline deadline(DEADLINE);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The redirection follows the command, so a list of commands goes in one shell.
    const int ok = runQuiet("sh -c 'echo out; echo err >&2'");
    const int failed = runQuiet("sh -c 'echo out; exit 3'");
    // Standard input is empty: a command that reads it ends at once.
    const int read = runQuiet("read line");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ok, 0);
    ASSERT_TRUE(WIFEXITED(failed));
    EXPECT_EQ(WEXITSTATUS(failed), 3);
    EXPECT_EQ(read, 256);  // read found the end of its input
}

TEST(Processes, RunCommandKeepsTheOutputAndReturnsTheStatus) {
    ProcessDeadline deadline(DEADLINE);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = runCommand("echo out; echo err >&2; exit 5");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "err\n");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(Processes, ReadProcessGivesStandardOutputOnly) {
    ProcessDeadline deadline(DEADLINE);
    testing::internal::CaptureStderr();
    ReadingProcess process = readProcess("sh -c 'printf \"a\\nb\\n\"; echo err >&2; exit 4'");
    ASSERT_NE(process.output, nullptr);
    const std::string text = readAll(process.output);
    const int status = closeProcess(process);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(text, "a\nb\n");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(process.output, nullptr);
}

TEST(Processes, WriteProcessFeedsStandardInput) {
    ProcessDeadline deadline(DEADLINE);
    TempFolder tmp;
    const fs::path file = tmp / "it's fed.txt";
    WritingProcess process = writeProcess("cat > " + shellQuote(file.string()));
    ASSERT_NE(process.input, nullptr);
    fputs("hello\nworld\n", process.input);
    EXPECT_EQ(closeProcess(process), 0);
    EXPECT_EQ(process.input, nullptr);
    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "hello\nworld\n");
}

// Every way of starting a command: it runs in a process group of its own, so
// that a Ctrl-C at the terminal reaches this program alone, led by the shell
// (on Linux by its parent, the leader that ends the group with this program),
// and starts with SIGPIPE at its default and no signal blocked, although this
// process ignores SIGPIPE and blocks others (a stop request's signals while it
// records one).
TEST(Processes, EveryCommandRunsInAGroupOfItsOwn) {
    if (!fs::exists("/proc/self/stat")) GTEST_SKIP() << "no /proc here";
    ProcessDeadline deadline(DEADLINE);
    TempFolder tmp;
    // The shell becomes a program that reports what it inherited: the shell
    // unblocks every signal for good once it has run a child. The first,
    // fourth and fifth fields of /proc/PID/stat are the process, its parent
    // and its group; SigBlk and SigIgn the blocked and the ignored signals.
    const auto report = [&](const std::string& name) {
        return "exec awk 'FILENAME ~ /stat$/ { print $1; print $4; print $5 } /^Sig(Blk|Ign)/ { print $2 }' "
               "/proc/self/stat /proc/self/status > " +
               shellQuote((tmp / name).string());
    };
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked, before;
    sigemptyset(&blocked);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    EXPECT_EQ(runQuiet(report("runQuiet")), 0);
    EXPECT_EQ(runCommand(report("runCommand")), 0);
    ReadingProcess reading = readProcess(report("readProcess"));
    const pid_t readingGroup = reading.group;
    EXPECT_EQ(closeProcess(reading), 0);
    WritingProcess writing = writeProcess(report("writeProcess"));
    const pid_t writingGroup = writing.group;
    EXPECT_EQ(closeProcess(writing), 0);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::signal(SIGPIPE, previous);

    for (const std::string name : {"runQuiet", "runCommand", "readProcess", "writeProcess"}) {
        std::ifstream in(tmp / name);
        long pid = 0, parent = 0, processGroup = 0;
        std::string blockedThere, ignored;
        ASSERT_TRUE(in >> pid >> parent >> processGroup >> blockedThere >> ignored) << name;
#if defined(__linux__)
        const long leader = parent;
#else
        const long leader = pid;
#endif
        EXPECT_EQ(processGroup, leader) << name;
        EXPECT_NE(processGroup, static_cast<long>(getpgrp())) << name;
        EXPECT_EQ(std::stoull(blockedThere, nullptr, 16), 0u) << name << ": " << blockedThere;
        EXPECT_EQ(std::stoull(ignored, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << name << ": " << ignored;
        if (name == "readProcess") {
            EXPECT_EQ(processGroup, readingGroup);
        }
        if (name == "writeProcess") {
            EXPECT_EQ(processGroup, writingGroup);
        }
    }
}

// The group's leader stands between the program and the command: the program
// sees the command's own status, an exit code or the signal that ended it.
TEST(Processes, TheStatusIsTheCommands) {
    ProcessDeadline deadline(DEADLINE);
    const struct {
        const char* command;
        bool signalled;
        int value;  // the exit code or the signal
    } cases[] = {
        {"exit 7", false, 7},
        {"exit 130", false, 130},
        {"kill -TERM $$", true, SIGTERM},
        {"kill -INT $$", true, SIGINT},
        {"kill -USR1 $$", true, SIGUSR1},
    };
    for (const auto& c : cases) {
        const int status = runQuiet(c.command);
        EXPECT_EQ(WIFSIGNALED(status), c.signalled) << c.command << ": " << status;
        EXPECT_EQ(c.signalled ? WTERMSIG(status) : WEXITSTATUS(status), c.value) << c.command << ": " << status;
    }
}

// A command never outlives the program that started it, however that ends:
// a program killed outright (SIGKILL, which it cannot catch) leaves none of
// its commands running, nor what they started in turn, whichever way they
// were started.
TEST(Processes, NoCommandOutlivesItsProgram) {
#if !defined(__linux__)
    GTEST_SKIP() << "only Linux tells a child that its parent ended";
#endif
    TempFolder tmp;
    const fs::path ids = tmp / "ids";
    // The shell's id, and the id of a program it starts in the background.
    const std::string command = "sleep 600 & echo $$ $! >> " + shellQuote(ids.string()) + "; wait";
    const auto started = [&] { return processIdsIn(ids); };
    EXPECT_EXIT(
        {
            ::alarm(60);  // the child's own deadline
            // A command left running must not hold the test: it gets neither
            // the death test's pipe nor the test's standard output.
            for (int fd = 3; fd < 1024; ++fd) ::close(fd);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            std::thread quiet([&] { runQuiet(command); });
            std::thread open([&] { runCommand(command); });
            const ReadingProcess reading = readProcess(command);
            const WritingProcess writing = writeProcess(command);
            if (reading.output == nullptr || writing.input == nullptr) std::_Exit(100);
            if (!waitUntil([&] { return started().size() >= 8; }, 30)) {
                std::fprintf(stderr, "failed: the commands did not all start\n");
                std::_Exit(100);
            }
            ::kill(::getpid(), SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");
    const std::vector<pid_t> ids8 = started();
    ASSERT_EQ(ids8.size(), 8u);
    const auto anyRunning = [&] {
        for (const pid_t id : ids8)
            if (processAlive(id)) return true;
        return false;
    };
    waitUntil([&] { return !anyRunning(); }, DEADLINE);
    for (const pid_t id : ids8) {
        EXPECT_FALSE(processAlive(id)) << id;
        ::kill(id, SIGKILL);  // when the test fails
    }
}

// What a command leaves running in its group as it ends (a program it started
// in the background, holding its output) ends with it, whichever way it was
// started: a reading command's output ends as the command does.
TEST(Processes, WhatACommandLeavesRunningEndsWithIt) {
    ProcessDeadline deadline(DEADLINE);
    TempFolder tmp;
    const fs::path ids = tmp / "ids";
    const std::string command = "sleep 600 & echo $! >> " + shellQuote(ids.string());
    EXPECT_EQ(runQuiet(command), 0);
    EXPECT_EQ(runCommand(command), 0);
    ReadingProcess reading = readProcess(command);
    ASSERT_NE(reading.output, nullptr);
    const std::optional<std::string> read = readAllWithin(reading.output, DEADLINE / 2);
    EXPECT_TRUE(read.has_value()) << "the pipe from the command stayed open after it ended: what it left running holds it";
    EXPECT_EQ(read.value_or(""), "");
    if (!read) ::kill(-reading.group, SIGKILL);
    EXPECT_EQ(closeProcess(reading), 0);
    WritingProcess writing = writeProcess(command);
    ASSERT_NE(writing.input, nullptr);
    EXPECT_EQ(closeProcess(writing), 0);
    // A group whose leader was ended from outside (here by the command
    // itself) ends as the leader does.
    const int status = runQuiet(command + "; kill -KILL $PPID; sleep 600");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::vector<pid_t> left = processIdsIn(ids);
    EXPECT_EQ(left.size(), 5u);
    // The group is ended before the command's status comes back; the program
    // it left may take a moment to die.
    for (const pid_t id : left) {
        EXPECT_TRUE(waitUntil([&] { return !processAlive(id); }, DEADLINE)) << id;
        ::kill(id, SIGKILL);  // when the test fails
    }
}

namespace {

// The commands' checks as the first process of a PID namespace whose process
// group was made outside it: each step says on standard error what it does,
// and the first that fails ends the process with its number.
void onNamespaceDeadline(int) {
    constexpr char said[] = "the step did not end within the deadline\n";
    ::write(STDERR_FILENO, said, sizeof said - 1);
    std::_Exit(99);
}

[[noreturn]] void runCommandsInsideANamespace(const fs::path& ids) {
    // The namespace's first process ignores a signal it has no handler for.
    ::signal(SIGALRM, onNamespaceDeadline);
    ::alarm(static_cast<unsigned>(DEADLINE));
    const auto step = [](int number, const char* what, bool done) {
        std::fprintf(stderr, "step %d: %s: %s\n", number, what, done ? "done" : "FAILED");
        if (!done) std::_Exit(number);
    };
    step(1, "this process is the namespace's first, its group unseen", ::getpid() == 1 && ::getpgrp() == 0);
    step(2, "a command's exit status comes back", runQuiet("exit 3") == 3 << 8);
    const int killed = runQuiet("kill -KILL $$");
    step(3, "a command a signal ended says so", signalEnding(killed) == "killed by SIGKILL");
    std::fputs("step 4: the pipe from a command ends as the command does...\n", stderr);
    ReadingProcess reading = readProcess("sleep 600 & echo $! >> " + shellQuote(ids.string()) + "; echo out");
    step(4, "the pipe from a command ends as the command does",
         reading.output != nullptr && readAll(reading.output) == "out\n" && closeProcess(reading) == 0);
    // Left without its parent, it is this process's child now (the namespace's
    // first takes in orphans), and /proc may be the system's, not the namespace's.
    const std::vector<pid_t> left = processIdsIn(ids);
    int status = 0;
    step(5, "what it left running ended with it",
         left.size() == 1 && waitUntil([&] { return ::waitpid(left[0], &status, WNOHANG) == left[0]; }, DEADLINE) &&
             WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::_Exit(0);
}

// A signal that reaches a command's child as it starts, before its group is
// its own: the child sends it to the program's group the moment it exists,
// and the program goes on only once it has (fork handlers, armed with the
// signal for one start).
volatile sig_atomic_t signalArmed = 0;
int signalSent[2] = {-1, -1};

void sendArmedSignalFromChild() {
    const int signal = signalArmed;
    if (signal == 0) return;
    signalArmed = 0;
    ::kill(0, signal);
    const char sent = 1;
    while (::write(signalSent[1], &sent, 1) < 0 && errno == EINTR) {
    }
}

void waitForArmedSignalInProgram() {
    if (signalArmed == 0) return;
    signalArmed = 0;
    char sent = 0;
    while (::read(signalSent[0], &sent, 1) < 0 && errno == EINTR) {
    }
}

// Arms the fork handlers: the next command's child sends `signal` as it starts.
bool armSignalAtNextStart(int signal) {
    static const bool ready = ::pipe(signalSent) == 0 &&
                              ::pthread_atfork(nullptr, waitForArmedSignalInProgram, sendArmedSignalFromChild) == 0;
    signalArmed = signal;
    return ready;
}

volatile sig_atomic_t signalCaught = 0;

void noteSignal(int signal) {
    signalCaught = signal;
}

void ignoreSignal(int) {}

} // namespace

// Sandboxes start programs as the first process of a PID namespace of their
// own, their process group made outside it, whose id reads as 0 inside: there
// too a command runs and ends with its own status, what it leaves running
// ends with it, and a signal that ended it shows.
TEST(Processes, CommandsRunInsideAPidNamespace) {
    std::string why;
    if (pidNamespacePrefix(why).empty()) GTEST_SKIP() << why;
    TempFolder tmp;
    EXPECT_EXIT(
        {
            if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) std::_Exit(20);
            const pid_t first = ::fork();
            if (first == 0) runCommandsInsideANamespace(tmp / "ids");
            int status = 0;
            while (first > 0 && ::waitpid(first, &status, 0) < 0 && errno == EINTR) {
            }
            std::_Exit(first > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 21);
        },
        testing::ExitedWithCode(0), "step 5: what it left running ended with it: done");
}

// The terminal's job control never stops a command for good. This program,
// in a session of its own on a pseudo-terminal set to `stty tostop`, runs in
// its foreground, its commands in the background: a command's write to the
// terminal goes through and its read from it fails (either would stop it,
// SIGTTOU or SIGTTIN, with nobody to continue it), and a Ctrl-Z that reached a
// command before its group was its own does not stop it once it is.
TEST(Processes, NoTerminalStopHoldsACommand) {
    int master = -1, terminal = -1;
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    EXPECT_EXIT(
        {
            ::alarm(static_cast<unsigned>(DEADLINE));
            if (::setsid() < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) std::_Exit(10);
            termios modes{};
            if (::tcgetattr(terminal, &modes) != 0) std::_Exit(11);
            modes.c_lflag |= TOSTOP;
            if (::tcsetattr(terminal, TCSANOW, &modes) != 0 || ::dup2(terminal, STDOUT_FILENO) < 0) std::_Exit(12);
            // Each step says it starts: a stopped command holds it until the alarm.
            std::fputs("a write to the terminal\n", stderr);
            if (runCommand("echo through") != 0) std::_Exit(1);
            std::string shown;
            char buffer[64];
            for (ssize_t n; shown.find("through") == std::string::npos &&
                            (n = ::read(master, buffer, sizeof buffer)) > 0;)
                shown.append(buffer, static_cast<size_t>(n));
            if (shown.find("through") == std::string::npos) std::_Exit(4);
            std::fputs("a read from the terminal\n", stderr);
            if (runQuiet("read line </dev/tty") == 0) std::_Exit(2);
            // This program takes the Ctrl-Z and goes on.
            std::signal(SIGTSTP, ignoreSignal);
            std::fputs("a Ctrl-Z as a command starts\n", stderr);
            if (!armSignalAtNextStart(SIGTSTP)) std::_Exit(13);
            if (runQuiet("exit 0") != 0) std::_Exit(3);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    ::close(master);
    ::close(terminal);
}

// A signal to this program's group that reaches a command as it starts, while
// it is still in the group (a Ctrl-C, a hang-up, a kill of the group), reaches
// this program too, which decides what ends its commands: the command runs on
// and ends by itself, whichever way it was started. So a command that a signal
// ended was sent it alone.
TEST(Processes, ASignalToTheGroupAsACommandStartsIsTheProgramsAlone) {
    EXPECT_EXIT(
        {
            ::alarm(static_cast<unsigned>(DEADLINE));
            // A group of its own: the signals reach none of the tests' processes.
            if (::setpgid(0, 0) != 0) std::_Exit(10);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, noteSignal);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
                std::fprintf(stderr, "signal %d as a command starts\n", signal);
                signalCaught = 0;
                if (!armSignalAtNextStart(signal)) std::_Exit(11);
                const int status = runQuiet("exit 0");
                if (status != 0) {
                    std::fprintf(stderr, "failed: the command ended with status %d (%s)\n", status,
                                 signalEnding(status).c_str());
                    std::_Exit(1);
                }
                if (signalCaught != signal) std::_Exit(2);
                signalCaught = 0;
                if (!armSignalAtNextStart(signal)) std::_Exit(11);
                WritingProcess writing = writeProcess("cat >/dev/null");
                if (writing.input == nullptr || std::fputs("frames\n", writing.input) < 0) std::_Exit(3);
                if (closeProcess(writing) != 0) std::_Exit(4);
                if (signalCaught != signal) std::_Exit(5);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}
