#include "process_deadline.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

void endChildProcesses() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ends as its file is read fails the read (ESRCH):
        // the stream takes the library's throw, and what was read is kept.
        std::ifstream in(it->path() / "stat");
        std::ostringstream read;
        read << in.rdbuf();
        const std::string stat = read.str();
        // After the command's name in parentheses: state, parent, process group.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        long parent = 0, group = 0;
        if (!(fields >> state >> parent >> group) || parent != getpid()) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (group == pid) ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
}

ProcessDeadline::ProcessDeadline(double seconds)
    : watch([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex);
          if (ended.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return over; })) return;
          // Standard error too: the test may be capturing standard output, where gtest's line goes.
          std::fprintf(stderr, "[test] the processes of this test did not end within %g s: ended now\n", seconds);
          ADD_FAILURE() << "the processes of this test did not end within " << seconds << " s: ended now";
          endChildProcesses();
      }) {}

ProcessDeadline::~ProcessDeadline() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        over = true;
    }
    ended.notify_all();
    watch.join();
}

namespace {

void (*deathTestDeadlineAction)() = nullptr;

} // namespace

DeathTestDeadline::DeathTestDeadline(double seconds) : deadline(seconds) {
    // The processes this program's children leave behind become its own.
#if defined(__linux__)
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

DeathTestDeadline::~DeathTestDeadline() {
    endChildProcesses();
}

void startDeathTestDeadline(unsigned seconds, void (*atDeadline)()) {
    // Every descriptor but the standard streams is closed on exec: gtest's
    // pipe among them. Listed first, as the listing opens one of its own.
    std::vector<int> open;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/dev/fd", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos) open.push_back(std::stoi(name));
    }
    for (const int fd : open)
        if (fd > 2) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    deathTestDeadlineAction = atDeadline;
    ::signal(SIGALRM, [](int) {
        if (deathTestDeadlineAction != nullptr) deathTestDeadlineAction();
        // Said on standard error, which the death test shows: what it waited for never came.
        static constexpr char SAID[] = "the death test's process did not end by its deadline: ended now\n";
        [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, SAID, sizeof SAID - 1);
        ::_exit(101);
    });
    ::alarm(seconds);
}
