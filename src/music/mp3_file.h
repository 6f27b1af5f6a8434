// MPEG audio files (MP3, also MP2 and MP1) read through libmpg123 as
// interleaved float frames at the rate and channel count of the first MPEG
// frame, with a length counted from every frame rather than guessed from the
// first one. libmpg123 reads the file's runs of frames alone (frame_runs.h):
// tags, damage and junk of any size, wherever they stand, never reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "music/frame_runs.h"

struct mpg123_handle_struct;

class Mp3File {
public:
    Mp3File() = default;
    // The decoder holds the address of the runs it reads.
    Mp3File(const Mp3File&) = delete;
    Mp3File& operator=(const Mp3File&) = delete;

    // Opens `path` when it holds a run of MPEG audio frames; false otherwise,
    // and when reading it fails.
    // The library prints nothing of its own: refusing a file is the caller's
    // to report.
    bool open(const std::string& path);
    // The same for a stream that can seek, read from its start; the Mp3File
    // closes it (also when it is null or refused).
    bool open(std::FILE* stream);

    int rate() const { return fileRate; }
    int channels() const { return fileChannels; }

    // The frames the file decodes to at rate(), from a walk over every frame
    // header of the runs without decoding (less the encoder delay and padding
    // a LAME tag names; frames at another rate count as converted to rate(),
    // up to a frame more); -1 when reading the file fails. Reading then
    // starts from the beginning.
    int64_t scanLength();

    // Decodes up to `maxFrames` frames into `out`: the count written, 0 at the
    // end or at damage the decoder cannot get past, -1 when reading the file
    // failed.
    int64_t read(float* out, size_t maxFrames);

private:
    struct FileCloser {
        void operator()(FILE* file) const;
    };
    struct HandleDeleter {
        void operator()(mpg123_handle_struct* handle) const;
    };
    // The decoder reads through the runs and the file, so it goes first
    // (members go in reverse).
    std::unique_ptr<FILE, FileCloser> file;
    RunStream runs;
    std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle;
    int fileRate = 0;
    int fileChannels = 0;
};
