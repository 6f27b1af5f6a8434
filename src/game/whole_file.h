// Files replaced whole: a new file is written under a temporary name beside
// the old one and renamed over it only once complete, so that a failed write
// keeps an older file of that name and leaves nothing behind.
#pragma once

#include <cstddef>
#include <string>

struct FileReplacement {
    std::string target;     // the file to replace: the one a symbolic link leads to, else the name itself
    std::string temporary;  // the new file, renamed over the target when finished; empty when written in place
    int fd = -1;            // open for writing: the temporary file, or the target itself when in place
    unsigned mode = 0;      // the permissions the temporary file gets when finished
    bool regular = false;   // what is written is a regular file that can be read back
};

// The name the new content is written under: the temporary file's, else the target's.
inline const std::string& writtenName(const FileReplacement& plan) {
    return plan.temporary.empty() ? plan.target : plan.temporary;
}

// Opens what replacing `path` writes to, into `plan`:
// - a regular file or a new name: a new file of mode 0600, created by this
//   call alone (O_EXCL), in the same folder under a name of fixed length with
//   an unpredictable part and the target's extension (".orv-k2x9q7m1b4z8.tmp.mp4");
// - an existing regular file in a folder that may not be written: the file
//   itself, in place;
// - anything else that exists under the name (a device, a pipe) and a name
//   that leads into /proc (/dev/stdout, /dev/fd/N): written in place, through
//   this process's own descriptor where it is one of them, else appending;
// An existing file that the caller may not write is refused. False (errno
// telling why, nothing left behind) when nothing could be opened.
bool startFileReplacement(const std::string& path, FileReplacement& plan);

// Ends a replacement whose file was written (`written`) or not: closes the
// descriptor (a failed close fails the write), gives the temporary file the
// replaced file's permissions (a new file's: 0666 less the umask) and renames
// it over the target, or removes it on failure. True when the target now holds
// the new file; errno tells why not.
bool finishFileReplacement(FileReplacement& plan, bool written);

// Writes `size` bytes as the file `path` through startFileReplacement, every
// write and the close checked. False (errno telling why) when it could not be
// written whole.
bool replaceFileContents(const std::string& path, const void* data, size_t size);
