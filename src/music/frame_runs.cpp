#include "music/frame_runs.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "music/audio_tags.h"

namespace {

// A run starts at a header that this many frames chain behind, itself
// included: in other data a false header is found here and there, but hardly
// ever two in a row, let alone four.
constexpr int RUN_START_FRAMES = 4;
// Or at one that this many frames chain behind up to the end of the audio or
// a tag: a short file (a LAME tag frame and one frame of sound).
constexpr int SHORT_RUN_FRAMES = 2;

// A free-format run starts where this many frames chain: its frame size is
// found, not read from its header, so a chain of other data's bytes is longer
// proof. And free-format runs alone that make less than this part of the
// audio (a quarter) and hold fewer frames than a second or so of sound are no
// MP3; a song of its own, however much junk or padding follows it, is one.
constexpr int FREE_FORMAT_START_FRAMES = 8;
constexpr int64_t FREE_FORMAT_SHARE = 4;
constexpr int64_t FREE_FORMAT_SONG_FRAMES = 32;
// A start after more lost bytes other than zero bytes (in which no header can
// hide) needs a longer chain: junk of this many bytes (4 KiB, 256 KiB) holds
// more chances of a false one; a chain of 2 frames up to a tag or the end,
// or one with stray zero bytes between its frames, serves only after a few.
constexpr int64_t SOME_JUNK_BYTES = 1 << 12;
constexpr int64_t MUCH_JUNK_BYTES = 1 << 18;
constexpr int JUNK_PROOF_FRAMES = 2;
// Zero bytes that may stand between the frames that start a run: a stray
// byte or a few. (Behind a run's last frame, zero bytes of any count are
// padding; other bytes, even one, may have been put into the frame and make
// it junk.)
constexpr int MAX_STRAY_BYTES = 3;
// Once a run is found, its stream goes on after lost bytes at a header whose
// next frame chains, up to this many lost bytes, of which no more than
// MAX_STRAY_BYTES other than zero bytes (in which no header can hide); after
// more, a run starts only as at the start: junk, where a false start may
// chain, holds thousands of chances for a second false header.
constexpr int64_t RESUME_BYTES = 1 << 16;

// The largest frame the decoder takes (its body at most 3456 bytes), and how
// far the next header of a free-format stream is looked for.
constexpr int MAX_FRAME_BYTES = 3456 + 4;

constexpr uint32_t SYNC_BITS = 0xFFE00000;
// Sync, version, layer and rate: the same in every frame of one stream (an
// encoder's tag frame may differ from its frames in the rest).
constexpr uint32_t STREAM_BITS = 0xFFFE0C00;
// What the next free-format header must share with the first, bit rate
// (free) and channel mode included, as the decoder looks for it.
constexpr uint32_t FREE_FORMAT_BITS = 0xFFFEFCC0;

constexpr int BASE_RATES[3] = {44100, 48000, 32000};
// kbit/s by bit rate index: MPEG-1 Layers I, II, III, then MPEG-2 and 2.5
// Layer I, and Layers II and III.
constexpr int KBPS[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// The lowest standard bit rate of each layer in any MPEG version: a
// free-format frame below it is no encoder's.
constexpr int LOWEST_KBPS[3] = {32, 8, 8};

constexpr unsigned JOINT_STEREO = 1;

// What the stream holds in front of a run after lost bytes: a zero byte
// starts no frame header.
constexpr unsigned char LOST_BYTES_MARK = 0;

struct Header {
    uint32_t bits = 0;
    int layer = 0;  // 1 to 3
    bool mpeg1 = false;
    int rate = 0;
    int kbps = 0;     // 0: free format
    int padding = 0;  // bytes
    int bytes = 0;    // the whole frame; 0 while a free-format size is unknown
};

uint32_t bigEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// The frame's size at `kbps` without padding: 384 samples in 4-byte slots for
// Layer I, 1152 samples in bytes for Layers II and III (576 for Layer III in
// MPEG-2 and 2.5).
int unpaddedBytes(const Header& h, int kbps) {
    if (h.layer == 1) return 4 * (12000 * kbps / h.rate);
    return (h.layer == 3 && !h.mpeg1 ? 72000 : 144000) * kbps / h.rate;
}

// Reads a header of any MPEG version and layer an encoder writes; the size
// of a free-format frame is left to sizeFrame.
bool readHeader(const unsigned char* bytes, Header& h) {
    h.bits = bigEndian32(bytes);
    const unsigned version = (h.bits >> 19) & 3, layer = (h.bits >> 17) & 3, bitrate = (h.bits >> 12) & 15,
                   rate = (h.bits >> 10) & 3;
    // Version 1 is reserved, as are layer 0, bit rate 15 and rate 3;
    // MPEG-2.5 (version 0) was only ever made for Layer III, and no encoder
    // writes Layer I in free format (tables of machine code with a 0xFFFF
    // field chain as such frames). The emphasis plays no part: it does not
    // change how a frame decodes, and decoders take the reserved value too.
    if ((h.bits & SYNC_BITS) != SYNC_BITS || version == 1 || layer == 0 || bitrate == 15 || rate == 3 ||
        (version == 0 && layer != 1) || (layer == 3 && bitrate == 0))
        return false;
    h.layer = int(4 - layer);
    h.mpeg1 = version == 3;
    h.rate = BASE_RATES[rate] >> (h.mpeg1 ? 0 : version == 2 ? 1 : 2);
    h.kbps = KBPS[h.mpeg1 ? h.layer - 1 : h.layer == 1 ? 3 : 4][bitrate];
    h.padding = (h.bits >> 9) & 1 ? (h.layer == 1 ? 4 : 1) : 0;
    h.bytes = h.kbps ? unpaddedBytes(h, h.kbps) + h.padding : 0;
    return true;
}

// Bytes of Layer III side information: MPEG-1 mono, stereo, then MPEG-2 and 2.5.
constexpr int SIDE_INFO_BYTES[2][2] = {{17, 32}, {9, 17}};
// The bytes of a Layer III frame's header, check word and side information.
int layerThreeHeadBytes(const Header& h) {
    const bool mono = ((h.bits >> 6) & 3) == 3, crc = !((h.bits >> 16) & 1);
    return 4 + (crc ? 2 : 0) + SIDE_INFO_BYTES[h.mpeg1 ? 0 : 1][mono ? 0 : 1];
}

// Gives a free-format frame its size from `freeBytes`, its stream's frame
// size without padding; true when the frame is one the decoder takes, within
// the largest size and (for Layer III) holding its side information, and one
// an encoder writes, not below its layer's lowest bit rate.
bool sizeFrame(Header& h, int freeBytes) {
    if (!h.kbps) {
        if (freeBytes < unpaddedBytes(h, LOWEST_KBPS[h.layer - 1])) return false;
        h.bytes = freeBytes + h.padding;
    }
    if (h.bytes > MAX_FRAME_BYTES) return false;
    return h.layer != 3 || h.bytes >= layerThreeHeadBytes(h);
}

// Samples of sound in a frame: 384 in Layer I, 1152 in Layers II and III
// but for MPEG-2 and 2.5 Layer III's 576.
int samplesIn(const Header& h) { return h.layer == 1 ? 384 : h.layer == 3 && !h.mpeg1 ? 576 : 1152; }

// Whether the body of the Layer I frame `h` at `frame` (its bytes) holds
// allocations an encoder writes: 4 bits for each sub-band and channel (one
// for both above a joint-stereo bound), none of them the forbidden 15, whose
// scale factors (6 bits for each channel) and 12 samples fit in the frame.
// Other data read as Layer I frames (machine code, for one) hardly ever does.
bool layerOneAllocationsFit(const unsigned char* frame, const Header& h) {
    const unsigned mode = (h.bits >> 6) & 3, bound = mode == 1 ? 4 * (((h.bits >> 4) & 3) + 1) : 32;
    const bool mono = mode == 3, crc = !((h.bits >> 16) & 1);
    const int count = mono ? 32 : int(bound) * 2 + (32 - int(bound));
    const unsigned char* allocations = frame + 4 + (crc ? 2 : 0);
    int64_t bits = 8 * (4 + (crc ? 2 : 0)) + 4 * count;
    for (int i = 0; i < count; ++i) {
        const int allocation = (allocations[i / 2] >> (i % 2 ? 0 : 4)) & 15;
        if (allocation == 15) return false;
        const bool shared = !mono && i >= 2 * int(bound);
        if (allocation) bits += 12 * (allocation + 1) + (shared ? 12 : 6);
    }
    return bits <= 8 * int64_t(h.bytes);
}

// Bits read from the most significant on.
class BitReader {
public:
    explicit BitReader(const unsigned char* bytes) : bytes(bytes) {}
    unsigned read(int count) {
        unsigned value = 0;
        for (; count > 0; --count, ++at) value = value << 1 | ((bytes[at / 8] >> (7 - at % 8)) & 1);
        return value;
    }

private:
    const unsigned char* bytes;
    size_t at = 0;
};

// Frequency lines coded in pairs, at most.
constexpr unsigned MOST_BIG_VALUES = 288;

// Whether the side information of the Layer III frame `h` at `frame` (its
// header and side information) is one an encoder writes: no more than 288
// pairs of big values, no window switching to the forbidden block type 0,
// and no more bits of main data than the bit reservoir and the frame hold.
bool layerThreeSideInfoFits(const unsigned char* frame, const Header& h) {
    const bool mono = ((h.bits >> 6) & 3) == 3, crc = !((h.bits >> 16) & 1);
    const int channels = mono ? 1 : 2, granules = h.mpeg1 ? 2 : 1;
    BitReader bits(frame + 4 + (crc ? 2 : 0));
    const int64_t reservoir = bits.read(h.mpeg1 ? 9 : 8);
    bits.read(h.mpeg1 ? (mono ? 5 : 3) + 4 * channels : channels);  // private bits, scale factor sharing
    int64_t used = 0;
    for (int i = 0; i < granules * channels; ++i) {
        used += bits.read(12);
        if (bits.read(9) > MOST_BIG_VALUES) return false;
        bits.read(8 + (h.mpeg1 ? 4 : 9));  // global gain, scale factor sizes
        const bool switching = bits.read(1);
        if (switching && bits.read(2) == 0) return false;
        bits.read((switching ? 20 : 22) + (h.mpeg1 ? 3 : 2));  // tables, regions or gains, flags
    }
    return used <= 8 * (reservoir + h.bytes - layerThreeHeadBytes(h));
}

// The bytes of a Layer I frame's header, check word and allocations.
int layerOneHeadBytes(const Header& h) { return 4 + (((h.bits >> 16) & 1) ? 0 : 2) + 32; }

bool sameStream(const Header& a, const Header& b) {
    return (a.bits & STREAM_BITS) == (b.bits & STREAM_BITS) && (a.kbps == 0) == (b.kbps == 0);
}

// The file read in blocks, up to `limit`, for looking at bytes near a place.
class FileWindow {
public:
    FileWindow(std::FILE* file, int64_t limit) : file(file), limit(limit), block(BLOCK_BYTES) {}

    // The `count` bytes at `offset` (at most a block), or null when they are
    // not all before the limit or reading fails.
    const unsigned char* at(int64_t offset, size_t count) {
        if (offset < 0 || offset + int64_t(count) > limit) return nullptr;
        if (offset < blockStart || offset + int64_t(count) > blockStart + int64_t(blockBytes)) {
            // The walk looks ahead and steps back a little: the block starts
            // a little before. What the block before holds of it is kept, so
            // that a walk forward reads each byte once.
            const int64_t start = std::max<int64_t>(0, offset - BACK_BYTES);
            const int64_t blockEnd = blockStart + int64_t(blockBytes);
            const int64_t kept = start >= blockStart && start < blockEnd ? blockEnd - start : 0;
            if (kept > 0) std::memmove(block.data(), block.data() + (start - blockStart), size_t(kept));
            blockStart = start;
            blockBytes = size_t(std::min<int64_t>(BLOCK_BYTES, limit - blockStart));
            const size_t rest = blockBytes - size_t(kept);
            if (fseeko(file, blockStart + kept, SEEK_SET) != 0 ||
                std::fread(block.data() + kept, 1, rest, file) != rest) {
                readFailed = true;
                blockBytes = 0;
                return nullptr;
            }
        }
        return block.data() + (offset - blockStart);
    }

    // The first offset from `offset` on whose byte may start a frame header
    // (0xFF) or a tag ('I', 'A', 'T'); the limit when none does.
    int64_t nextStart(int64_t offset) { return nextWhere(offset, limit, startsSomething); }

    // The same, and in `nonZero` the first offset from `offset` on whose byte
    // is not zero (the one returned at the latest): the bytes are looked at once.
    int64_t nextStart(int64_t offset, int64_t& nonZero) {
        nonZero = -1;
        const int64_t found = nextWhere(offset, limit, [&, at = offset](unsigned char c) mutable {
            if (c && nonZero < 0) nonZero = at;
            ++at;
            return startsSomething(c);
        });
        if (nonZero < 0) nonZero = found;
        return found;
    }

    // The first offset from `offset` on, before `end`, whose byte is not
    // zero; `end` when none is.
    int64_t nextNonZero(int64_t offset, int64_t end) {
        return nextWhere(offset, std::min(end, limit), [](unsigned char c) { return c != 0; });
    }

    bool failed() const { return readFailed; }

private:
    static constexpr size_t BLOCK_BYTES = 1 << 16;
    static constexpr int64_t BACK_BYTES = 1 << 12;

    static bool startsSomething(unsigned char c) { return c == 0xFF || c == 'I' || c == 'A' || c == 'T'; }

    // The first offset from `offset` on, before `end`, whose byte `matches`
    // (called for each byte in order); `end` when none does.
    template <typename Match>
    int64_t nextWhere(int64_t offset, int64_t end, Match&& matches) {
        for (; offset < end; offset = blockStart + int64_t(blockBytes)) {
            if (!at(offset, 1)) return end;
            const unsigned char* bytes = block.data() + (offset - blockStart);
            const unsigned char* blockEnd = block.data() + std::min<int64_t>(int64_t(blockBytes), end - blockStart);
            for (const unsigned char* c = bytes; c < blockEnd; ++c)
                if (matches(*c)) return offset + (c - bytes);
        }
        return end;
    }

    std::FILE* file;
    int64_t limit;
    std::vector<unsigned char> block;
    int64_t blockStart = 0;
    size_t blockBytes = 0;
    bool readFailed = false;
};

class Walk {
public:
    Walk(std::FILE* file, int64_t audioEnd, double maxSeconds, FrameRuns& found)
        : file(file), window(file, audioEnd), end(audioEnd), maxSeconds(maxSeconds), found(found) {}

    bool run() {
        for (int64_t at = 0; at < end && found.seconds <= maxSeconds;) {
            int64_t nonZero = 0;
            const int64_t next = window.nextStart(at, nonZero);
            loseBytes(at, next, nonZero);
            if ((at = next) >= end) break;
            if (const int64_t tag = tagAt(at)) {
                // A tag inside the audio counts only where no frames start
                // within the size it claims; else its bytes up to the first
                // of them are other bytes, where the walk would find none.
                const int64_t framesAt = found.runs.empty() ? at + tag : framesStartIn(at + 1, at + tag);
                if (framesAt == at + tag) tagBytes += tag;
                else loseBytes(at, framesAt);
                at = framesAt;
                continue;
            }
            Header first;
            int freeBytes = 0;
            if (resumesAt(at, first, freeBytes) || runStartsAt(at, first, freeBytes)) {
                at = walkRun(at, first, freeBytes);
            } else {
                ++lostBytes;
                if (at >= otherBytesFrom) ++lostOtherBytes;
                ++at;
            }
        }
        // The last frame before an APE tag that the end of the file did not
        // take for one (its size or items are written wrong) is whole: the
        // tag starts where the frame ends.
        if (pending.end > 0) {
            const int apeTag = apeTagBehind(file, pending.end, end);
            if (apeTag < 0) return false;
            if (apeTag) {
                noteHeaderFix(pending.start, pending.header);
                found.runs.back().end = pending.end;
            }
        }
        dropLoneFreeFormat();
        return !window.failed();
    }

private:
    // The last frame of the last run, which other bytes follow: it counts
    // when they are a tag.
    struct Frame {
        int64_t start = 0;
        int64_t end = 0;  // 0: none
        Header header;
    };
    // What is known of where frames start in part of the audio.
    struct Scan {
        int64_t from = -1;
        int64_t upTo = -1;   // looked at up to here
        int64_t found = -1;  // the first start from `from` on, -1: none before `upTo`
    };

    std::FILE* file;
    FileWindow window;
    int64_t end;
    double maxSeconds;
    FrameRuns& found;
    // The stream of the last run, which goes on after lost bytes.
    Header stream;
    int streamFreeBytes = 0;
    bool streamKnown = false;
    int64_t lostBytes = 0;  // no tag or frame, since the last run
    // Of them, those from the first other than zero in each span on, behind
    // the frame that may yet count (whose own bytes are no junk).
    int64_t lostOtherBytes = 0;
    int64_t otherBytesFrom = 0;
    int64_t tagBytes = 0;
    // Where the stream went on behind the last run's last frame, which made it
    // count: no frame is lost there. -1: none.
    int64_t goesOnAt = -1;
    Frame pending;
    int64_t freeFormatRunBytes = 0;
    int64_t freeFormatRunFrames = 0;
    bool otherRuns = false;
    Scan scan;
    int64_t zerosFrom = -1, zerosTo = -1;  // the last span of zero bytes looked over

    int64_t tagAt(int64_t at) {
        const size_t count = size_t(std::min<int64_t>(TAG_HEAD_BYTES, end - at));
        const unsigned char* bytes = window.at(at, count);
        return bytes ? tagBytesAt(bytes, count, end - at) : 0;
    }

    // Counts the bytes from `from` to `to` as lost; `nonZero`, where the
    // caller knows it, is the first byte other than zero from `from` on
    // (-1: not known).
    void loseBytes(int64_t from, int64_t to, int64_t nonZero = -1) {
        lostBytes += to - from;
        from = std::max(from, otherBytesFrom);
        if (to <= from) return;
        // Zero bytes up to `nonZero` are zero bytes from any later `from` too.
        if (nonZero < from) nonZero = window.nextNonZero(from, to);
        lostOtherBytes += to - std::min(to, nonZero);
    }

    bool headerAt(int64_t at, Header& h) {
        const unsigned char* bytes = window.at(at, 4);
        return bytes && readHeader(bytes, h);
    }

    // Whether the sized frame `h` at `at` holds what an encoder writes
    // behind its header (Layer I allocations, Layer III side information).
    bool bodyHolds(int64_t at, const Header& h) {
        if (h.layer == 2) return true;
        const int head = h.layer == 1 ? layerOneHeadBytes(h) : layerThreeHeadBytes(h);
        const unsigned char* bytes = head <= h.bytes ? window.at(at, size_t(head)) : nullptr;
        return bytes && (h.layer == 1 ? layerOneAllocationsFit(bytes, h) : layerThreeSideInfoFits(bytes, h));
    }

    // The frame of `current`'s stream that starts at `at`, sized.
    bool chainsAt(int64_t at, const Header& current, int freeBytes, Header& next) {
        return headerAt(at, next) && sameStream(current, next) && sizeFrame(next, freeBytes) && bodyHolds(at, next);
    }

    // Where the frame of `current`'s stream after the one that ends at
    // `frameEnd` starts: there, or behind up to `stray` zero bytes; -1 when
    // it is not found.
    int64_t nextFrameAt(int64_t frameEnd, const Header& current, int freeBytes, int stray, Header& next) {
        for (int64_t at = frameEnd; at <= frameEnd + stray && at < end; ++at) {
            if (chainsAt(at, current, freeBytes, next)) return at;
            const unsigned char* byte = window.at(at, 1);
            if (!byte || *byte) break;
        }
        return -1;
    }

    // The size without padding of the free-format frame `h` at `at`, from the
    // first header of its stream after it, as the decoder finds it; 0 when
    // there is none within the largest frame.
    int freeFormatBytes(int64_t at, const Header& h) {
        const int64_t span = std::min<int64_t>(MAX_FRAME_BYTES + 4, end - at);
        const unsigned char* bytes = window.at(at, size_t(span));
        if (!bytes) return 0;
        for (int64_t distance = 5; distance + 4 <= span; ++distance)
            if ((bigEndian32(bytes + distance) & FREE_FORMAT_BITS) == (h.bits & FREE_FORMAT_BITS))
                return int(distance) - h.padding;
        return 0;
    }

    // Whether the frames from `at` chain far enough to start a run, a few
    // stray zero bytes between them aside (a free-format stream's frames are sized
    // by the next header, so they need a longer chain without any): its first
    // header (sized) and its free-format frame size go to `first` and
    // `freeBytes`.
    bool runStartsAt(int64_t at, Header& first, int& freeBytes) {
        if (!headerAt(at, first)) return false;
        freeBytes = first.kbps ? 0 : freeFormatBytes(at, first);
        if (!sizeFrame(first, freeBytes) || !bodyHolds(at, first)) return false;
        const int extra = lostOtherBytes <= SOME_JUNK_BYTES   ? 0
                          : lostOtherBytes <= MUCH_JUNK_BYTES ? JUNK_PROOF_FRAMES
                                                              : 2 * JUNK_PROOF_FRAMES;
        const int needed = (first.kbps ? RUN_START_FRAMES : FREE_FORMAT_START_FRAMES) + extra;
        const int stray = first.kbps && !extra ? MAX_STRAY_BYTES : 0;
        bool contiguous = true;
        Header current = first, next;
        for (int frames = 1;; ++frames) {
            at += current.bytes;
            if (contiguous && (at == end || (at < end && tagAt(at)))) return frames >= SHORT_RUN_FRAMES + extra;
            if (frames == needed) return true;
            const int64_t nextAt = nextFrameAt(at, current, freeBytes, stray, next);
            if (nextAt < 0) return false;
            contiguous = contiguous && nextAt == at;
            at = nextAt;
            current = next;
        }
    }

    // Whether the last run's stream goes on at `at`: a header of it whose next
    // frame chains, or that ends where the audio or a tag does.
    bool streamGoesOnAt(int64_t at, Header& first) {
        if (!streamKnown || !headerAt(at, first) || !sameStream(stream, first) || !sizeFrame(first, streamFreeBytes) ||
            !bodyHolds(at, first))
            return false;
        const int64_t frameEnd = at + first.bytes;
        Header next;
        return frameEnd == end || (frameEnd < end && (tagAt(frameEnd) || chainsAt(frameEnd, first, streamFreeBytes, next)));
    }

    // Once the stream is known, it goes on after lost bytes as far as it can
    // explain them; after more, a run starts as at the start.
    bool resumesAt(int64_t at, Header& first, int& freeBytes) {
        freeBytes = streamFreeBytes;
        return lostBytes <= RESUME_BYTES && lostOtherBytes <= MAX_STRAY_BYTES && streamGoesOnAt(at, first);
    }

    bool framesStartAt(int64_t at) {
        Header first;
        int freeBytes = 0;
        return streamGoesOnAt(at, first) || runStartsAt(at, first, freeBytes);
    }

    // The first place in [from, to) where frames start, `to` when none does.
    // The walk moves on, so each byte is looked at about once.
    int64_t framesStartIn(int64_t from, int64_t to) {
        if (from < scan.from || from > (scan.found >= 0 ? scan.found : scan.upTo)) scan = {from, from, -1};
        if (scan.found >= 0) return std::min(scan.found, to);
        for (int64_t at = scan.upTo; at < to; ++at) {
            if ((at = window.nextStart(at)) >= to) break;
            if (framesStartAt(at)) {
                scan.found = at;
                scan.upTo = at + 1;
                return at;
            }
        }
        scan.upTo = std::max(scan.upTo, to);
        return to;
    }

    // Where the last run's stream goes on behind its last frame, which ends
    // at `frameEnd`, or another run or a tag or the audio's end begins,
    // behind zero bytes of any count: nothing of the stream was lost, and the
    // frame is whole. -1 when other bytes come first.
    int64_t goesOnBehind(int64_t frameEnd) {
        if (frameEnd < zerosFrom || frameEnd > zerosTo) {
            zerosFrom = frameEnd;
            zerosTo = window.nextNonZero(frameEnd, end);
        }
        const int64_t at = zerosTo;
        return at == end || tagAt(at) || framesStartAt(at) ? at : -1;
    }

    // Where the frame behind the one of `current`'s stream that ends at
    // `frameEnd` ends, when a header of the stream stands there exactly (or
    // the start of one, cut by the end of the audio): the frame before is
    // whole, whatever is wrong with this one. `frameEnd` itself when it
    // cannot be sized; -1 when no such header stands there.
    int64_t refusedFrameEnd(int64_t frameEnd, const Header& current, int freeBytes) {
        if (frameEnd >= end) return -1;
        const int count = int(std::min<int64_t>(4, end - frameEnd));
        const unsigned char* bytes = window.at(frameEnd, size_t(count));
        if (!bytes) return -1;
        uint32_t bits = 0;
        for (int i = 0; i < count; ++i) bits |= uint32_t(bytes[i]) << (24 - 8 * i);
        const uint32_t known = count < 4 ? STREAM_BITS & ~(0xFFFFFFFFu >> (8 * count)) : STREAM_BITS;
        if ((bits & known) != (current.bits & known)) return -1;
        if (count < 4) return end;
        Header next;
        if (!readHeader(bytes, next) || !sameStream(current, next)) return -1;
        return sizeFrame(next, freeBytes) ? std::min(frameEnd + next.bytes, end) : frameEnd;
    }

    // Follows the run that starts at `at` with `current` to its last frame
    // that counts: one that ends where the next frame of its stream, another
    // run, a tag or the audio's end begins, behind zero bytes at most.
    // Returns where to look on from.
    int64_t walkRun(int64_t at, Header current, int freeBytes) {
        FrameRun run{at, at, !found.runs.empty() && lostBytes > 0 && at != goesOnAt};
        Header next;
        int64_t frameEnd = at + current.bytes, frames = 1;
        while (frameEnd < end && chainsAt(frameEnd, current, freeBytes, next)) {
            noteHeaderFix(at, current);
            run.end = frameEnd;
            at = frameEnd;
            current = next;
            frameEnd = at + current.bytes;
            ++frames;
        }
        found.runs.push_back(run);
        found.seconds += double(frames) * samplesIn(current) / current.rate;
        if (current.kbps) {
            otherRuns = true;
        } else {
            freeFormatRunBytes += frameEnd - run.start;
            freeFormatRunFrames += frames;
        }
        stream = current;
        streamFreeBytes = freeBytes;
        streamKnown = true;
        lostBytes = lostOtherBytes = 0;
        pending = Frame{};
        scan = Scan{};
        goesOnAt = frameEnd <= end ? goesOnBehind(frameEnd) : -1;
        const int64_t refusedEnd = goesOnAt < 0 ? refusedFrameEnd(frameEnd, current, freeBytes) : -1;
        if (goesOnAt >= 0 || refusedEnd >= 0) {
            noteHeaderFix(at, current);
            found.runs.back().end = frameEnd;
            // The frame behind, which failed a check or was cut short by the
            // end, is lost alone: its bytes are no junk to the stream's resume.
            if (refusedEnd >= 0) {
                otherBytesFrom = refusedEnd;
                return frameEnd;
            }
            // The walk goes on where the stream does: the zero bytes up to
            // there, lost bytes all the same, are not looked at again.
            lostBytes = goesOnAt - frameEnd;
            return goesOnAt;
        }
        // A frame that other bytes follow counts only when they turn out to
        // be a tag; its bytes from the second on are other bytes meanwhile.
        if (frameEnd <= end) pending = Frame{at, frameEnd, current};
        otherBytesFrom = frameEnd;
        return at + 1;
    }

    // A few free-format frames alone that are a small share of the audio are
    // other data whose bytes happen to chain (AAC's, for one).
    void dropLoneFreeFormat() {
        if (otherRuns || freeFormatRunBytes * FREE_FORMAT_SHARE >= end - tagBytes ||
            freeFormatRunFrames >= FREE_FORMAT_SONG_FRAMES)
            return;
        found.runs.clear();
        found.fixes.clear();
    }

    // MPEG-1 Layer II codes 8 sub-bands at 32 to 96 kbit/s in stereo (12 at
    // 32 kHz); a joint-stereo bound (4 to 16 in steps of 4) beyond them means them.
    void noteHeaderFix(int64_t at, const Header& h) {
        const unsigned bitrate = (h.bits >> 12) & 15, mode = (h.bits >> 6) & 3, bound = (h.bits >> 4) & 3;
        if (!h.mpeg1 || h.layer != 2 || mode != JOINT_STEREO || bitrate < 1 || bitrate > 6) return;
        const unsigned highest = h.rate == 32000 ? 2 : 1;
        if (bound > highest)
            found.fixes.push_back({at + 3, static_cast<unsigned char>((h.bits & 0xCF) | highest << 4)});
    }
};

} // namespace

bool findFrameRuns(std::FILE* file, FrameRuns& found, double maxSeconds) {
    found = FrameRuns{};
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    const int64_t size = ftello(file);
    const int64_t audioEnd = size < 0 ? -1 : trailingTagsStart(file, size);
    if (audioEnd < 0) return false;
    return Walk(file, audioEnd, maxSeconds, found).run();
}

void RunStream::reset(std::FILE* input, FrameRuns runs) {
    file = input;
    frames = std::move(runs);
    starts.clear();
    length = position = 0;
    block.resize(BLOCK_BYTES);
    blockStart = 0;
    blockBytes = 0;
    for (const FrameRun& run : frames.runs) {
        starts.push_back(length);
        length += run.end - run.start + (run.afterLoss ? 1 : 0);
    }
}

bool RunStream::fill(int64_t offset) {
    blockStart = offset;
    blockBytes = 0;
    if (fseeko(file, offset, SEEK_SET) != 0) return false;
    blockBytes = std::fread(block.data(), 1, block.size(), file);
    return blockBytes > 0;
}

int64_t RunStream::read(unsigned char* into, size_t count) {
    size_t done = 0;
    while (done < count && position < length) {
        // The run the position lies in: the last that starts at or before it.
        const size_t index = size_t(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
        const FrameRun& run = frames.runs[index];
        int64_t inRun = position - starts[index];
        if (run.afterLoss && inRun-- == 0) {
            into[done++] = LOST_BYTES_MARK;
            ++position;
            continue;
        }
        const int64_t from = run.start + inRun;
        if ((from < blockStart || from >= blockStart + int64_t(blockBytes)) && !fill(from)) {
            if (std::ferror(file)) return -1;
            break;
        }
        const size_t got = size_t(std::min({int64_t(count - done), run.end - from, blockStart + int64_t(blockBytes) - from}));
        std::memcpy(into + done, block.data() + (from - blockStart), got);
        // The header bytes to be read as others, among those read.
        auto fix = std::lower_bound(frames.fixes.begin(), frames.fixes.end(), from,
                                    [](const HeaderByte& f, int64_t offset) { return f.offset < offset; });
        for (; fix != frames.fixes.end() && fix->offset < from + int64_t(got); ++fix)
            into[done + size_t(fix->offset - from)] = fix->value;
        done += got;
        position += int64_t(got);
    }
    return int64_t(done);
}

int64_t RunStream::seek(int64_t offset, int whence) {
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : length;
    if (base + offset < 0) return -1;
    return position = base + offset;
}
