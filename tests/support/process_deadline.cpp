#include "process_deadline.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

void endChildProcesses() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(it->path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
