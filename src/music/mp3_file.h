// MPEG audio files (MP3, also MP2 and MP1) read through libmpg123 as
// interleaved float frames at the file's own rate and channel count, with a
// length counted from every frame rather than guessed from the first one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct mpg123_handle_struct;

class Mp3File {
public:
    // Opens `path` when MPEG audio frames are found in it; false otherwise.
    // The library prints nothing of its own: refusing a file is the caller's
    // to report.
    bool open(const std::string& path);

    int rate() const { return fileRate; }
    int channels() const { return fileChannels; }

    // The frames the file decodes to, from a scan of every frame header without
    // decoding (less the encoder delay and padding a LAME tag names); -1 when
    // the file cannot be scanned. Reading then starts from the beginning.
    int64_t scanLength();

    // Decodes up to `maxFrames` frames into `out`: the count written, 0 at the
    // end or at damage the decoder cannot get past.
    size_t read(float* out, size_t maxFrames);

private:
    struct FileCloser {
        void operator()(FILE* file) const;
    };
    struct HandleDeleter {
        void operator()(mpg123_handle_struct* handle) const;
    };
    // The decoder reads through the file, so it goes first (members go in reverse).
    std::unique_ptr<FILE, FileCloser> file;
    std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle;
    int fileRate = 0;
    int fileChannels = 0;
};
