// Files replaced whole: a new file is written under a temporary name beside
// the old one and renamed over it only once complete, so that a failed write
// keeps an older file of that name and leaves nothing behind. Pictures, clips,
// the viewer's options file and the playlists' list cache are written so; the
// programs check at start-up that theirs can be.
#pragma once

#include <cstddef>
#include <string>

struct FileReplacement {
    std::string target;     // the file to replace: the one symbolic links lead to, else the name itself
    std::string temporary;  // the new file, renamed over the target when finished; empty when written in place
    int fd = -1;            // open for writing: the temporary file, or the target itself when in place
    unsigned mode = 0;      // the permissions the temporary file gets when finished
    bool regular = false;   // what is written is a regular file that can be read back
    bool copiedIn = false;  // the temporary file lies elsewhere: finished, its bytes are copied into the target
                            // (after a failed start: it could not be made there)
};

// The name the new content is written under: the temporary file's, else the target's.
inline const std::string& writtenName(const FileReplacement& plan) {
    return plan.temporary.empty() ? plan.target : plan.temporary;
}

// What replacing does with a name that stands for neither a regular file nor
// a folder: a device, a FIFO, a name of an open descriptor (/dev/stdout), or
// (SpecialFiles::Replaced) a symbolic link.
enum class SpecialFiles {
    WrittenInto,  // written as a shell's "> name" writes it; links are followed
    Replaced,     // the name itself is replaced by the new file, never opened
                  // (a program's own file: a FIFO there must not make it wait)
};

// Who writes the new content: this process, through the plan's descriptor, or
// another program that opens the written name itself and cuts it to nothing
// first (ffmpeg's -y), which must never be the old file.
enum class Writer { ThisProcess, AnotherProgram };

// Opens what replacing `path` writes to, into `plan`:
// - a regular file or a new name: a new file of mode 0600, created by this
//   call alone (O_EXCL), in the same folder under a name of fixed length with
//   an unpredictable part and the target's extension (".orv-k2x9q7m1b4z8.tmp.mp4");
// - an existing regular file in a folder that may not be written: the file
//   itself, in place, nothing of it changed yet; for another program, a new
//   file as above in the system's temporary folder (platform.h), whose bytes
//   are copied in place when finished;
// - anything else that exists under the name: as `special` says; written
//   into, through this process's own descriptor where the name is one of
//   them, else appending to what a name in /proc stands for. A FIFO is opened
//   as a shell's "> name" opens it, waiting for a reader, but a stop request
//   (stop_signals.h) ends the wait: false with errno EINTR.
// Symbolic links are followed as the kernel follows them where it protects
// shared folders, whatever the system's setting: a link in a sticky folder
// that everyone may write is followed only when it is the caller's or the
// folder owner's (another user's is refused with EACCES). An existing file
// that the caller may not write is refused. False (errno telling why,
// nothing left behind) when nothing could be opened.
bool startFileReplacement(const std::string& path, FileReplacement& plan,
                          SpecialFiles special = SpecialFiles::WrittenInto, Writer writer = Writer::ThisProcess);

// Ends a replacement whose file was written (`written`) or not: closes the
// descriptor (a failed close fails the write), gives the temporary file the
// replaced file's permissions (a new file's: 0666 less the umask) and renames
// it over the target, or removes it on failure. A target that cannot be
// renamed over (a file mounted over the name, another user's file in a sticky
// folder), or whose temporary file lies elsewhere, gets the new bytes in
// place, as by replaceFileContents. True when the target now holds the new
// file; errno tells why not.
bool finishFileReplacement(FileReplacement& plan, bool written);

// Writes `size` bytes as the file `path` through startFileReplacement, every
// write and the close checked. A regular file written in place gets the disk
// space for the new bytes before any of its old ones change, and is cut to
// the new size: on a full disk it stays as it was. False (errno telling why)
// when it could not be written whole.
bool replaceFileContents(const std::string& path, const void* data, size_t size,
                         SpecialFiles special = SpecialFiles::WrittenInto);

// Why replacing `path` (startFileReplacement, special files written into, by
// `writer`) would fail, as an errno value, 0 when it would not: the answer
// the writer gives, its links followed by its rules, for a start-up check.
// Nothing is opened, so a FIFO at the name does not block. When the problem
// lies in the system's temporary folder (another program's file for a target
// written in place), `temporaryFolder` (when given) gets that folder's name;
// it is cleared otherwise.
int replacementProblem(const std::string& path, Writer writer = Writer::ThisProcess,
                       std::string* temporaryFolder = nullptr);

// The descriptor of this process that `path` names as the writer follows it
// (/dev/stdout, /dev/fd/1 and /proc/self/fd/1 name 1), -1 when none.
int ownDescriptorNamed(const std::string& path);

// For tests only: the unpredictable part of the next temporary names comes
// from `letters` (one call a name), so that a test can plant a file or a link
// at the name the writer tries; nullptr gives the system's random source back.
void setTemporaryLettersForTests(std::string (*letters)());

// For tests only: `hook` runs with the temporary file's name just before its
// bytes are copied into the target, so that a test can put another file at
// that name; nullptr for none.
void setBeforeCopyForTests(void (*hook)(const std::string& temporary));

// For tests only: `hook` runs half way through the bytes of a write in place
// over an old file (replaceFileContents in a folder that takes no new file),
// so that a test can send a signal while the file is half old, half new;
// nullptr for none.
void setMidWriteInPlaceForTests(void (*hook)());
