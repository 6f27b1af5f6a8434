// Full disks for tests that run as root: a child process with mounts of its
// own (a private mount namespace), small file systems mounted there, and
// filling them up.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

// Runs `body` in a child process with mounts of its own, so that what it
// mounts goes with it. The child prints its failed expectations; its answer:
// 0 when it had none, 1 when it had, 2 when the system gives it no mounts of
// its own, 3 when the body gave up (skipOwnMounts).
int withOwnMounts(const std::function<void()>& body);

// Ends withOwnMounts's body when the system lacks what it needs, saying why.
[[noreturn]] void skipOwnMounts(const std::string& why);

// Mounts at the folder `at` (made when missing) a new ext2 file system of
// `kilobytes` in an image file `image`, through a loop device: a file system
// that, unlike tmpfs, keeps what a failed reservation got. For withOwnMounts's
// body, which it ends with skipOwnMounts when the system cannot (no loop
// devices or mkfs.ext2).
void mountExt2(const std::filesystem::path& image, const std::filesystem::path& at, int kilobytes);

// Fills the file system that holds `folder` with a file in it, "filler".
void fillDisk(const std::filesystem::path& folder);
