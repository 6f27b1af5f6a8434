/*
 * Runs a test body in a forked child with a private mount namespace and reports the child's
 * outcome through its exit status. The body's helpers build an ext2 image with mkfs.ext2 and
 * loop-mount it through shell commands, or give up with status 3.
 */
#include "own_mounts.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "system/platform.h"

namespace fs = std::filesystem;

int withOwnMounts(const std::function<void()>& body) {
    // Flushed before the fork so that output still buffered is not printed a second time by the
    // child.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // Marking "/" recursively private keeps the child's mounts from propagating back to the
        // parent's namespace; if either call fails, the child exits 2.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
        body();
        std::fflush(stdout);
        // The child's result is whether gtest recorded a failure in it; _exit skips the exit
        // handlers it inherited from the parent.
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that did not exit normally, for example one killed by a signal, counts as failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

void skipOwnMounts(const std::string& why) {
    std::printf("%s\n", why.c_str());
    std::fflush(stdout);
    _exit(3);
}

void mountExt2(const fs::path& image, const fs::path& at, int kilobytes) {
    fs::create_directories(at);
    // No blocks kept for root: the test's root fills what an ordinary user has.
    const std::string make = "mkfs.ext2 -q -F -m 0 " + shellQuote(image.string()) + " " +
                             std::to_string(kilobytes) + "k >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) skipOwnMounts("no mkfs.ext2 here");
    const std::string mountIt =
        "mount -o loop " + shellQuote(image.string()) + " " + shellQuote(at.string()) + " >/dev/null 2>&1";
    if (std::system(mountIt.c_str()) != 0) skipOwnMounts("no loop device to mount a file system image");
}

void fillDisk(const fs::path& folder) {
    const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string block(4096, 'f');
    // Writes 4 KiB blocks until a write fails, as it does once the disk is full, or until a write
    // stores nothing.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
}
