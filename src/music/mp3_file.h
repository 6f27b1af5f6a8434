// MPEG audio files (MP3, also MP2 and MP1) read through libmpg123 as
// interleaved float frames, each part (songs joined at another rate or channel
// count) at its own rate and channel count, with a length counted from every
// frame rather than guessed from the first one. libmpg123 reads the file's runs of frames alone (frame_runs.h):
// tags, damage and junk of any size, wherever they stand, never reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

#include "music/frame_runs.h"

struct mpg123_handle_struct;

class Mp3File {
public:
    Mp3File() = default;
    // The decoder holds the address of the runs it reads.
    Mp3File(const Mp3File&) = delete;
    Mp3File& operator=(const Mp3File&) = delete;

    // Opens `stream` (one that can seek, read from its start) when it holds a
    // run of MPEG audio frames; false otherwise, when reading it fails, and
    // when its frames hold more than `maxSeconds` of sound (found before the
    // walk over them ends, so frames without end cost no more than that). The
    // Mp3File closes the stream (also when it is null or refused).
    // The library prints nothing of its own: refusing a file is the caller's
    // to report.
    bool open(std::FILE* stream, double maxSeconds = std::numeric_limits<double>::infinity());

    // The rate and channel count of the part being read: at opening, the
    // first frame's.
    int rate() const { return partRate; }
    int channels() const { return partChannels; }

    // The frames the file decodes to at the first part's rate, from a walk
    // over every frame header of the runs without decoding (less the encoder
    // delay and padding a LAME tag names; frames at another rate count as
    // converted to that rate, up to a frame more each stretch); -1 when
    // reading the file fails or its rate changes more than a joined song's
    // does. Reading then starts from the beginning.
    int64_t scanLength();
    // The stretches of one rate the scan found: 1 for a file of one rate.
    int rateStretches() const { return stretches; }

    // Decodes up to `maxFrames` frames of the part into `out`: the count
    // written, 0 at the part's end, the file's end or damage the decoder
    // cannot get past, -1 when reading the file failed.
    int64_t read(float* out, size_t maxFrames);
    // Once read() gave 0: moves on to the next part, whose rate or channel
    // count differs, and true; false at the end.
    bool nextPart();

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
    int partRate = 0;
    int partChannels = 0;
    // The format of the part that follows, once the decoder announced it; 0: none.
    long nextRate = 0;
    int nextChannels = 0;
    int stretches = 1;
};
