// Files replaced whole: a new file is written under a temporary name beside
// the old one and renamed over it only once complete, so that a failed write
// keeps an older file of that name and leaves nothing behind.
#pragma once

#include <cstddef>
#include <string>

struct FileReplacement {
    std::string target;     // the file to replace: the one a symbolic link leads to, else the name itself
    std::string temporary;  // where to write first; empty when the target is written in place
};

// How to replace `path`. A regular file, a folder or a new name gets a
// temporary name in the same folder, with the same extension ("clip.mp4" ->
// "clip.<pid>-<n>.tmp.mp4"). Anything else that exists under the name (a
// device such as /dev/stdout, a pipe) and a link that cannot be followed are
// written in place.
FileReplacement planFileReplacement(const std::string& path);

// Ends a replacement whose file was written (`written`) or not: renames the
// temporary file over the target, or removes it on failure. True when the
// target now holds the new file.
bool finishFileReplacement(const FileReplacement& plan, bool written);

// Writes `size` bytes as the file `path` through planFileReplacement, every
// write and the close checked; a replaced file keeps its permissions. False
// (errno telling why) when it could not be written whole.
bool replaceFileContents(const std::string& path, const void* data, size_t size);
