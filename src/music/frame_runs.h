// Where the MPEG audio in a file lies, found as a demuxer finds it: runs of
// frames that chain, each ending exactly where the next frame of the same
// stream (version, layer and rate) begins, or where the audio or a tag ends.
// Tags (ID3v2, APE, ID3v1, Lyrics3) are stepped over wherever they stand, but
// a tag inside the audio only where no frames start within the size it
// claims; everything else between runs is stepped over too. A run starts
// only at a header that several frames chain behind (a stray zero byte or a
// few between them aside), more of them after more lost bytes other than
// zeros: junk holds chances of a false start in proportion to its size. Once
// a run is found, its stream goes on after zero bytes or a few stray bytes
// at the first header of it whose next frame chains; after more, a run starts
// as at the start. The last frame before lost bytes counts when it is whole:
// only zero bytes lie between it and where the stream goes on, a header of
// its stream follows it exactly (the frame there failed a check or was cut
// short by the end, and costs itself alone: its bytes are no junk to the
// resume), or the bytes behind it up to the audio's end are an APE tag the
// end did not take for one (its size or items written wrong). (Other bytes
// behind a frame, even one, may have been put into it: it would play junk.)
// A decoder fed the runs alone never decodes junk. Frames no encoder writes
// are no frames: free-format frames below their layer's lowest bit rate,
// Layer I in free format, Layer I frames whose allocations are forbidden or
// do not fit in the frame, Layer III frames whose side information does not
// fit or holds what no encoder writes, and Layer I or II in MPEG-2.5;
// free-format runs need a longer chain, and alone they must make a fair share
// of the audio or hold a song's worth of frames. (Machine code and its tables
// hold many byte runs that read as headers, but hardly any such frames.)
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Frames back to back from `start` to `end` (file offsets).
struct FrameRun {
    int64_t start = 0;
    int64_t end = 0;
    // Bytes that are no tag lie between this run and the one before, other
    // than zero bytes behind a whole frame: frames may have been lost there,
    // and the bit reservoir the first frames here draw on.
    bool afterLoss = false;
};

// A header byte to be read as another. A Layer II frame's joint-stereo bound
// beyond the sub-bands its bit rate codes means those sub-bands (a decoder
// may complain about the larger one on the terminal).
struct HeaderByte {
    int64_t offset = 0;
    unsigned char value = 0;
};

struct FrameRuns {
    std::vector<FrameRun> runs;      // in file order; none: no MPEG audio
    std::vector<HeaderByte> fixes;   // in file order
    double seconds = 0;              // of sound in the runs' frames
};

// Walks `file` from its start (moving its position) into `found`, and stops
// once the runs hold more than `maxSeconds` of sound (then found.seconds
// says so, and the runs are not all); false when reading fails.
bool findFrameRuns(std::FILE* file, FrameRuns& found, double maxSeconds);

// The runs' bytes read as one stream, the header bytes fixed. A run after
// lost bytes has a byte in front that is no frame header: a decoder looks for
// its next frame from there and forgets the bit reservoir of the frames
// before, which the first frames of the run never drew on.
class RunStream {
public:
    // Reads `file` (which it does not own); no runs: an empty stream.
    void reset(std::FILE* file, FrameRuns runs);
    // Reads up to `count` bytes from the position on into `into`: the count
    // read (0 at the end), -1 when reading the file fails.
    int64_t read(unsigned char* into, size_t count);
    // Moves the position as lseek does; the new position, -1 before the start.
    int64_t seek(int64_t offset, int whence);

private:
    // Points `block` at the file's bytes at `offset`: false when reading
    // fails, and none are left there.
    bool fill(int64_t offset);

    std::FILE* file = nullptr;
    FrameRuns frames;
    std::vector<int64_t> starts;  // where each run starts in the stream
    int64_t length = 0;
    int64_t position = 0;
    // The file read in blocks: runs close together cost one read, not a
    // seek each.
    static constexpr size_t BLOCK_BYTES = 1 << 16;
    std::vector<unsigned char> block;
    int64_t blockStart = 0;
    size_t blockBytes = 0;
};
