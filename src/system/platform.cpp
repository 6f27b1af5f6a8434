#include "system/platform.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "system/terminal_text.h"
#include "system/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <new>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The running executable's path as the system reports it; false when it cannot.
bool reportedExecutablePath(std::string& out) {
    char buffer[4096];
#if defined(__APPLE__)
    uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) != 0) return false;
    out = buffer;
#else
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return false;
    out.assign(buffer, static_cast<size_t>(n));
#endif
    return true;
}

// One byte as an escape inside $'...', the ANSI-C quoting of bash and zsh.
void appendAnsiCEscape(std::string& out, unsigned char byte) {
    if (byte == '\n') {
        out += "\\n";
    } else if (byte == '\t') {
        out += "\\t";
    } else if (byte == 0x1B) {
        out += "\\e";
    } else {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        out += escape;
    }
}

// A file read through a stdio stream that notes the reason of its first
// failed read. Seeks that fail are the reader's to judge (a pipe cannot seek).
struct NotingFile {
    int fd;
    int* problem;
};

ssize_t readNoting(NotingFile& file, char* into, size_t count) {
    for (;;) {
        const ssize_t got = ::read(file.fd, into, count);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (*file.problem == 0) *file.problem = errno;
        return -1;
    }
}

int closeNoting(NotingFile* file) {
    const int closed = ::close(file->fd);
    delete file;
    return closed;
}

#if defined(__APPLE__)
std::FILE* openNotingStream(NotingFile* file) {
    return ::funopen(
        file,
        [](void* cookie, char* into, int count) {
            return int(readNoting(*static_cast<NotingFile*>(cookie), into, size_t(count)));
        },
        nullptr,
        [](void* cookie, fpos_t offset, int whence) {
            return fpos_t(::lseek(static_cast<NotingFile*>(cookie)->fd, offset, whence));
        },
        [](void* cookie) { return closeNoting(static_cast<NotingFile*>(cookie)); });
}
#else
std::FILE* openNotingStream(NotingFile* file) {
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* into, size_t count) {
        return readNoting(*static_cast<NotingFile*>(cookie), into, count);
    };
    io.seek = [](void* cookie, off64_t* offset, int whence) {
        const off64_t at = ::lseek64(static_cast<NotingFile*>(cookie)->fd, *offset, whence);
        if (at < 0) return -1;
        *offset = at;
        return 0;
    };
    io.close = [](void* cookie) { return closeNoting(static_cast<NotingFile*>(cookie)); };
    return ::fopencookie(file, "r", io);
}
#endif

// What a child's standard stream is: a descriptor of this process, or one of these.
constexpr int INHERIT = -1;  // this process's own
constexpr int DISCARD = -2;  // /dev/null

// A pipe whose ends no child inherits (a child's dup2 clears the flag on the
// end it gets): made so at once, as other threads may start children
// meanwhile.
bool makePipe(int ends[2]) {
#if defined(__APPLE__)
    if (::pipe(ends) != 0) return false;
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
#else
    return ::pipe2(ends, O_CLOEXEC) == 0;
#endif
}

// Everything below up to spawnShell runs in a new child before it starts the
// command: a copy of this process whose other threads are gone, maybe holding
// locks. So it makes only calls that are safe in a signal handler, and uses
// nothing that was not made before the fork.

// Every signal this program catches back to its default, so that no handler
// of it runs in the child, and SIGPIPE too; ignored ones stay ignored.
void defaultSignalsInChild() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        if (signal == SIGPIPE || (current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL))
            ::sigaction(signal, &byDefault, nullptr);
    }
}

// The terminal's job control never stops the child or its command: they run in
// a background group, where a write to the terminal under `stty tostop`
// (SIGTTOU) or a read from it (SIGTTIN) would stop them with nobody to continue
// them. Ignored, the write goes through and the read fails (EIO). Commands
// inherit this.
void ignoreTerminalStopsInChild() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTTOU, &ignore, nullptr);
    ::sigaction(SIGTTIN, &ignore, nullptr);
}

// A signal that reached the child while it was still in this program's group
// (a Ctrl-C, a hang-up or a kill of the group as the command started) reached
// this program too, which decides what ends its commands: the child drops it,
// so that only a signal sent to the command itself can end it. Nobody else
// knows the child's id yet; setting a pending signal to be ignored discards it.
void dropSignalsFromProgramGroup() {
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) != 0) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction previous {};
        if (sigismember(&pending, signal) != 1 || ::sigaction(signal, &ignore, &previous) != 0) continue;
        ::sigaction(signal, &previous, nullptr);
    }
}

// The child's standard streams as `streams` says; false when one failed.
bool setStreamsInChild(const int (&streams)[3]) {
    for (int target = 0; target < 3; ++target) {
        if (streams[target] == DISCARD) {
            const int null = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
            if (null < 0) return false;
            if (null != target && (::dup2(null, target) < 0 || ::close(null) != 0)) return false;
        } else if (streams[target] == target) {
            // Already in place: only its close-on-exec flag goes.
            if (::fcntl(target, F_SETFD, 0) != 0) return false;
        } else if (streams[target] >= 0 && ::dup2(streams[target], target) < 0) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void execShellInChild(const char* const* arguments) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve("/bin/sh", const_cast<char* const*>(arguments), environ);
    ::_exit(127);
}

#if defined(__linux__)
// The program that started the group, for the leader's signal handler.
volatile sig_atomic_t startingProgram = 0;

// The signal the system sends the leader when the thread that started it ends.
constexpr int PARENT_ENDED = SIGTERM;

void onParentEnded(int) {
    // The thread ended; the program too once the leader has another parent.
    // The group is the one it leads, by its id: the leader may have stepped
    // out of it already.
    if (::getppid() != static_cast<pid_t>(startingProgram)) ::kill(-::getpid(), SIGKILL);
}

// Ends the leader as `status` says the command ended, so that the program
// sees the command's own status: its exit code, or the signal that ended it
// (without a core file of the leader).
[[noreturn]] void endAsCommandEnded(int status) {
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    if (!WIFSIGNALED(status)) ::_exit(127);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    endBySignal(WTERMSIG(status));
}

// Moves the leader out of the group it leads, so that it can end that group
// and live: into the group of a child made for this, which waits to be ended.
// Not into the program's group: inside a PID namespace entered after that
// group was made (a sandbox), its id reads as 0, and joining "group 0" would
// leave the leader where it is. False when it could not step out.
bool stepOutOfOwnGroup() {
    const pid_t leader = ::getpid();
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::signal(PARENT_ENDED, SIG_DFL);
        // Ends with the leader whatever ends it, or at once when it already has.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != leader) ::_exit(0);
        for (;;) ::pause();
    }
    if (holder < 0) return false;
    const bool out = ::setpgid(holder, holder) == 0 && ::setpgid(0, holder) == 0;
    ::kill(holder, SIGKILL);
    while (::waitpid(holder, nullptr, 0) < 0 && errno == EINTR) {
    }
    return out;
}

// The group's leader stays between this program and the command: it starts
// the command, waits for it and ends as it ended, and when this program ends
// however it ends (SIGKILL included), it ends the whole group, whatever the
// command started in turn; so it does when the command ends. The system
// tells it through PR_SET_PDEATHSIG.
[[noreturn]] void leadCommandGroup(const char* const* arguments, pid_t program) {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    startingProgram = static_cast<sig_atomic_t>(program);
    struct sigaction ended {};
    ended.sa_handler = onParentEnded;
    sigfillset(&ended.sa_mask);
    ::sigaction(PARENT_ENDED, &ended, nullptr);
    ::prctl(PR_SET_PDEATHSIG, PARENT_ENDED);
    // The program may have ended before the line above: no signal comes then.
    if (::getppid() != program) ::_exit(127);
    const pid_t command = ::fork();
    if (command == 0) {
        ::signal(PARENT_ENDED, SIG_DFL);
        execShellInChild(arguments);
    }
    // The leader holds none of the program's files: a pipe end kept here would
    // keep the program or the command waiting for its other end.
    const int null = ::open("/dev/null", O_RDWR);
    for (int stream = 0; stream < 3; ++stream)
        if (null >= 0 && null != stream) ::dup2(null, stream);
    ::closefrom(3);
    if (command < 0) ::_exit(127);
    sigset_t onlyEnded = all;
    sigdelset(&onlyEnded, PARENT_ENDED);
    ::sigprocmask(SIG_SETMASK, &onlyEnded, nullptr);
    int status = 0;
    while (::waitpid(command, &status, 0) < 0)
        if (errno != EINTR) ::_exit(127);
    // What the command left running in its group (a program it started in
    // the background) ends with it: the leader steps out into a group of its
    // own making and ends the group it leaves. Nothing then holds a pipe from
    // the command open.
    if (stepOutOfOwnGroup()) ::kill(-::getpid(), SIGKILL);
    endAsCommandEnded(status);
}
#endif

// A new child's life up to the command (it never returns): a group of its
// own, the streams, and signals as the command must find them.
[[noreturn]] void startChild(const char* const* arguments, const int (&streams)[3], pid_t program) {
    defaultSignalsInChild();
    ignoreTerminalStopsInChild();
    if (::setpgid(0, 0) != 0 || !setStreamsInChild(streams)) ::_exit(127);
    dropSignalsFromProgramGroup();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
#if defined(__linux__)
    leadCommandGroup(arguments, program);
#else
    (void)program;
    execShellInChild(arguments);
#endif
}

// Starts `sh -c command` in a new process group, with no signal blocked and
// SIGPIPE at its default; `streams` says what its standard input, output and
// error are. On Linux the group's leader is a child that ends the group when
// this program ends (the command is the leader elsewhere). The leader's
// process id, which is the group's, or -1.
pid_t spawnShell(const std::string& command, const int (&streams)[3]) {
    const char* arguments[] = {"sh", "-c", command.c_str(), nullptr};
    const pid_t program = ::getpid();
    // No signal reaches the child before it has set its handlers back.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) startChild(arguments, streams, program);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid > 0) {
        // Here too, so that the group exists before anyone may signal it.
        ::setpgid(pid, pid);
        // A stop that reached the child while it was still in this program's
        // group (a Ctrl-Z as it started, waiting blocked, or SIGSTOP) is
        // undone: the `fg` that continues this program's group no longer
        // reaches it.
        ::kill(-pid, SIGCONT);
    }
    return pid;
}

// Waits for the child `pid` to end and reaps it; its status, -1 when it could
// not be waited for. Its place among the groups a stop ends (`slot`, -1 for
// none) is given up before it is reaped, while its id cannot be given out again.
int waitForChild(pid_t pid, int slot) {
    siginfo_t info{};
    int waited = 0;
    while ((waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
    }
    removeChildGroup(slot);
    // What is left in its group ends with it (the leader's end does so on
    // Linux); the leader, not reaped yet, keeps the group's id from being
    // given out again.
    if (waited == 0) ::kill(-pid, SIGKILL);
    int status = -1;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// Closes the pipe to or from a started command and waits for the command:
// its status, -1 when it never started (no pipe).
int closeAndWait(FILE*& pipe, pid_t& group, int slot) {
    if (pipe == nullptr) return -1;
    std::fclose(pipe);
    pipe = nullptr;
    const int status = waitForChild(group, slot);
    group = -1;
    return status;
}

} // namespace

fs::path executableDir() {
    std::error_code ec;
    std::string reported;
    if (!reportedExecutablePath(reported)) {
        fs::path cwd = fs::current_path(ec);
        return ec ? fs::path() : cwd;
    }
    fs::path canonical = fs::canonical(reported, ec);
    if (ec) return fs::path();
    return canonical.parent_path();
}

fs::path homeDir() {
    const char* home = std::getenv("HOME");
    return home ? fs::path(home) : fs::path(".");
}

fs::path cachesDir() {
#if defined(__APPLE__)
    return homeDir() / "Library" / "Caches";
#else
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && fs::path(xdg).is_absolute()) return fs::path(xdg);
    return homeDir() / ".cache";
#endif
}

fs::path temporaryDir() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir && fs::path(tmpdir).is_absolute()) return fs::path(tmpdir);
    return fs::path("/tmp");
}

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::string();
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        std::string dir = list.substr(start, colon - start);
        start = colon + 1;
        if (dir.empty()) continue;  // an empty piece never means the current folder
        // Joining puts one slash between the parts, and an absolute name replaces the folder.
        fs::path candidate = fs::path(dir) / name;
        std::error_code ec;
        if (fs::is_regular_file(fs::status(candidate, ec))) return candidate.string();
    }
    return std::string();
}

std::FILE* openNotingProblems(const std::string& path, int& problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (problem == 0) problem = errno;
        return nullptr;
    }
    NotingFile* file = new (std::nothrow) NotingFile{fd, &problem};
    std::FILE* stream = file ? openNotingStream(file) : nullptr;
    if (!stream) {
        if (problem == 0) problem = ENOMEM;
        ::close(fd);
        delete file;
    }
    return stream;
}

int programProblem(const std::string& program) {
    if (program.empty()) return ENOENT;
    const std::string file = program.find('/') == std::string::npos ? findOnPath(program) : program;
    if (file.empty()) return ENOENT;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode) || ::faccessat(AT_FDCWD, file.c_str(), X_OK, AT_EACCESS) != 0) return EACCES;
    return 0;
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string shellQuoteToPrint(const std::string& text) {
    if (text.empty()) return shellQuote(text);
    std::string quoted, plain, escapes;  // at most one of the two runs is open
    auto closeRun = [&] {
        if (!plain.empty()) quoted += shellQuote(plain);
        if (!escapes.empty()) quoted += "$'" + escapes + "'";
        plain.clear();
        escapes.clear();
    };
    for (size_t i = 0; i < text.size();) {
        const TerminalChar c = terminalCharAt(text, i);
        if (c.printable) {
            if (!escapes.empty()) closeRun();
            plain.append(text, i, c.length);
        } else {
            if (!plain.empty()) closeRun();
            for (size_t k = i; k < i + c.length; ++k) appendAnsiCEscape(escapes, static_cast<unsigned char>(text[k]));
        }
        i += c.length;
    }
    closeRun();
    return quoted;
}

std::string signalEnding(int status) {
    if (status < 0 || !WIFSIGNALED(status)) return std::string();
    static constexpr struct {
        int number;
        const char* name;
    } NAMES[] = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
                 {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
                 {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
                 {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},
                 {SIGXFSZ, "SIGXFSZ"}, {SIGSYS, "SIGSYS"}};
    const int signal = WTERMSIG(status);
    for (const auto& known : NAMES)
        if (known.number == signal) return std::string("killed by ") + known.name;
    return "killed by signal " + std::to_string(signal);
}

int runQuiet(const std::string& command) {
    if (childGroupsEnded()) return -1;
    const pid_t pid = spawnShell(command, {DISCARD, DISCARD, DISCARD});
    if (pid < 0) return -1;
    return waitForChild(pid, addChildGroup(pid));
}

int runCommand(const std::string& command) {
    const pid_t pid = spawnShell(command, {DISCARD, INHERIT, INHERIT});
    if (pid < 0) return -1;
    return waitForChild(pid, addChildGroup(pid, GroupEnd::AtHardStop));
}

ReadingProcess readProcess(const std::string& command) {
    ReadingProcess process;
    int ends[2];
    if (childGroupsEnded() || !makePipe(ends)) return process;
    const pid_t pid = spawnShell(command, {DISCARD, ends[1], DISCARD});
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return process;
    }
    const int slot = addChildGroup(pid);
    process.output = ::fdopen(ends[0], "r");
    if (process.output == nullptr) {
        ::close(ends[0]);
        ::kill(-pid, SIGKILL);
        waitForChild(pid, slot);
        return process;
    }
    process.group = pid;
    process.slot = slot;
    return process;
}

int closeProcess(ReadingProcess& process) {
    const int status = closeAndWait(process.output, process.group, process.slot);
    process.slot = -1;
    return status;
}

WritingProcess writeProcess(const std::string& command) {
    WritingProcess process;
    int ends[2];
    if (!makePipe(ends)) return process;
    const pid_t pid = spawnShell(command, {ends[0], INHERIT, INHERIT});
    ::close(ends[0]);
    if (pid >= 0) process.input = ::fdopen(ends[1], "w");
    if (process.input == nullptr) {
        ::close(ends[1]);
        if (pid >= 0) waitForChild(pid, -1);
        return process;
    }
    process.group = pid;
    process.slot = addChildGroup(pid, GroupEnd::AtHardStop);
    return process;
}

int closeProcess(WritingProcess& process) {
    // The last bytes go to a command that may have ended.
    const HeldPipeSignal held;
    const int status = closeAndWait(process.input, process.group, process.slot);
    process.slot = -1;
    return status;
}

bool pipeReaderGone(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
    // Linux marks a pipe without readers as an error, BSD and macOS as hung up.
    pollfd state{fd, POLLOUT, 0};
    return ::poll(&state, 1, 0) == 1 && (state.revents & (POLLERR | POLLHUP)) != 0;
}

HeldPipeSignal::HeldPipeSignal() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &previous);
}

HeldPipeSignal::~HeldPipeSignal() {
    sigset_t pending;
    sigemptyset(&pending);
    // Only a SIGPIPE the writes raised can wait here: one for the process
    // goes to a thread that takes it.
    if (::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 && sigismember(&previous, SIGPIPE) == 0) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        int taken = 0;
        ::sigwait(&pipe, &taken);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void lineBufferStdout() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}
