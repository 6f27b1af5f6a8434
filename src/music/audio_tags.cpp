#include "music/audio_tags.h"

#include <cstring>

namespace {

constexpr int64_t ID3V2_HEADER_BYTES = 10;
constexpr int64_t ID3V2_FOOTER_BYTES = 10;
constexpr unsigned char ID3V2_HAS_FOOTER = 0x10;
constexpr int64_t ID3V1_BYTES = 128;
constexpr int64_t APE_HEADER_BYTES = 32;
constexpr uint32_t APE_HAS_HEADER = 1u << 31;
constexpr uint32_t APE_IS_HEADER = 1u << 29;
// No tagger writes more items, nor longer keys.
constexpr uint32_t APE_MOST_ITEMS = 1 << 16;
constexpr int APE_LONGEST_KEY = 255;
// A Lyrics3 v2 tag ends with its size in six digits and "LYRICS200"; a
// version 1 tag with "LYRICSEND", at most this far behind its "LYRICSBEGIN".
constexpr int64_t LYRICS3V2_END_BYTES = 15;
constexpr int64_t LYRICS3V1_MAX_BYTES = 5100 + 11 + 9;

// Reads `count` bytes at `offset`; false when they are not all there.
bool readAt(std::FILE* file, int64_t offset, unsigned char* into, size_t count) {
    return offset >= 0 && fseeko(file, offset, SEEK_SET) == 0 && std::fread(into, 1, count, file) == count;
}

bool startsWith(const unsigned char* bytes, const char* text) { return std::memcmp(bytes, text, std::strlen(text)) == 0; }

uint32_t littleEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The bytes of the ID3v2 tag whose header (or, with `footer`, whose footer:
// "3DI" for "ID3") is `head`: version 2 to 4, a known revision, and a size in
// four 7-bit bytes counting what follows the header; 0 for bytes that are no
// such header.
int64_t id3v2Bytes(const unsigned char* head, bool footer) {
    if (!startsWith(head, footer ? "3DI" : "ID3") || head[3] < 2 || head[3] > 4 || head[4] == 0xFF) return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (head[i] & 0x80) return 0;
        size = size << 7 | head[i];
    }
    const bool hasFooter = head[3] == 4 && (head[5] & ID3V2_HAS_FOOTER);
    if (footer && !hasFooter) return 0;
    return ID3V2_HEADER_BYTES + size + (hasFooter ? ID3V2_FOOTER_BYTES : 0);
}

// The bytes of the APE tag whose header or footer is `head`, counted from
// there to the tag's end (from a footer, the footer alone) or, with
// `wholeFromFooter`, the whole tag that ends with the footer; 0 for bytes that
// are neither.
int64_t apeBytes(const unsigned char* head, bool wholeFromFooter) {
    if (!startsWith(head, "APETAGEX")) return 0;
    const uint32_t version = littleEndian32(head + 8), size = littleEndian32(head + 12), flags = littleEndian32(head + 20);
    // The size counts the items and the footer, not the header.
    if ((version != 1000 && version != 2000) || size < APE_HEADER_BYTES) return 0;
    if (flags & APE_IS_HEADER) return wholeFromFooter ? 0 : APE_HEADER_BYTES + size;
    if (!wholeFromFooter) return APE_HEADER_BYTES;
    return size + ((flags & APE_HAS_HEADER) ? APE_HEADER_BYTES : 0);
}

// Whether the bytes of `file` from `at` to `itemsEnd` are `count` APE items:
// each its value's size, its flags, a key of printable ASCII ended by a zero
// byte, its value. -1 when reading fails.
int apeItemsFill(std::FILE* file, int64_t at, int64_t itemsEnd, uint32_t count) {
    if (count > APE_MOST_ITEMS || at < 0 || fseeko(file, at, SEEK_SET) != 0) return 0;
    uint32_t items = 0;
    for (; at < itemsEnd && items < count; ++items) {
        unsigned char item[8];
        if (std::fread(item, 1, sizeof item, file) != sizeof item) return std::ferror(file) ? -1 : 0;
        int key = 0, c = 0;
        while ((c = std::fgetc(file)) >= 0x20 && c <= 0x7E && key <= APE_LONGEST_KEY) ++key;
        if (c == EOF && std::ferror(file)) return -1;
        if (c != 0 || key < 2 || key > APE_LONGEST_KEY) return 0;
        at += int64_t(sizeof item) + key + 1 + littleEndian32(item);
        if (at > itemsEnd || fseeko(file, at, SEEK_SET) != 0) return 0;
    }
    return at == itemsEnd && items == count;
}

// Whether the APE tag of `bytes` bytes that ends at `end` with `footer` checks
// out: its header (when the footer names one) matches the footer, or its
// items parse to exactly its size and count. A footer whose size is a lie
// would cut off the frames in front of the tag. -1 when reading fails.
int apeTagHolds(std::FILE* file, int64_t end, int64_t bytes, const unsigned char* footer) {
    const uint32_t size = littleEndian32(footer + 12), count = littleEndian32(footer + 16);
    const bool hasHeader = littleEndian32(footer + 20) & APE_HAS_HEADER;
    int64_t at = end - bytes;
    if (hasHeader) {
        unsigned char header[APE_HEADER_BYTES];
        if (!readAt(file, at, header, sizeof header)) return -1;
        if (apeBytes(header, false) == int64_t(APE_HEADER_BYTES + size) && littleEndian32(header + 16) == count)
            return 1;
        at += APE_HEADER_BYTES;
    }
    return apeItemsFill(file, at, end - APE_HEADER_BYTES, count);
}

// The bytes of the tag that ends at `end` (and starts at or after 0); 0 when
// none does, -1 when reading fails.
int64_t tagBytesBefore(std::FILE* file, int64_t end) {
    unsigned char tail[APE_HEADER_BYTES];
    if (end >= ID3V1_BYTES) {
        if (!readAt(file, end - ID3V1_BYTES, tail, 3)) return -1;
        if (startsWith(tail, "TAG")) return ID3V1_BYTES;
    }
    if (end >= APE_HEADER_BYTES) {
        if (!readAt(file, end - APE_HEADER_BYTES, tail, APE_HEADER_BYTES)) return -1;
        const int64_t ape = apeBytes(tail, true);
        if (ape > 0 && ape <= end) {
            const int holds = apeTagHolds(file, end, ape, tail);
            if (holds < 0) return -1;
            if (holds) return ape;
        }
    }
    if (end >= ID3V2_HEADER_BYTES + ID3V2_FOOTER_BYTES) {
        if (!readAt(file, end - ID3V2_FOOTER_BYTES, tail, ID3V2_FOOTER_BYTES)) return -1;
        const int64_t id3 = id3v2Bytes(tail, true);
        unsigned char head[ID3V2_HEADER_BYTES];
        if (id3 > 0 && id3 <= end) {
            if (!readAt(file, end - id3, head, sizeof head)) return -1;
            if (id3v2Bytes(head, false) == id3) return id3;
        }
    }
    if (end >= LYRICS3V2_END_BYTES) {
        if (!readAt(file, end - LYRICS3V2_END_BYTES, tail, LYRICS3V2_END_BYTES)) return -1;
        unsigned char begin[11];
        if (startsWith(tail + 6, "LYRICS200")) {
            int64_t size = 0;
            for (int i = 0; i < 6; ++i) {
                if (tail[i] < '0' || tail[i] > '9') return 0;
                size = size * 10 + (tail[i] - '0');
            }
            const int64_t bytes = size + LYRICS3V2_END_BYTES;
            if (bytes > end) return 0;
            if (!readAt(file, end - bytes, begin, sizeof begin)) return -1;
            return startsWith(begin, "LYRICSBEGIN") ? bytes : 0;
        }
        if (startsWith(tail + 6, "LYRICSEND")) {
            unsigned char lyrics[LYRICS3V1_MAX_BYTES];
            const int64_t span = end < LYRICS3V1_MAX_BYTES ? end : LYRICS3V1_MAX_BYTES;
            if (!readAt(file, end - span, lyrics, size_t(span))) return -1;
            for (int64_t at = span - LYRICS3V2_END_BYTES; at >= 0; --at)
                if (startsWith(lyrics + at, "LYRICSBEGIN")) return span - at;
        }
    }
    return 0;
}

} // namespace

int64_t leadingTagBytes(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) return 0;
    const int64_t size = ftello(file);
    int64_t offset = 0, tag = 0;
    unsigned char header[ID3V2_HEADER_BYTES];
    while (readAt(file, offset, header, sizeof header) && (tag = id3v2Bytes(header, false)) > 0 && tag <= size - offset)
        offset += tag;
    return offset;
}

int64_t tagBytesAt(const unsigned char* head, size_t count, int64_t bytesLeft) {
    int64_t bytes = 0;
    if (count >= ID3V2_HEADER_BYTES && head[0] == 'I') bytes = id3v2Bytes(head, false);
    else if (count >= APE_HEADER_BYTES && head[0] == 'A') bytes = apeBytes(head, false);
    else if (count >= 3 && startsWith(head, "TAG")) bytes = ID3V1_BYTES;
    return bytes <= bytesLeft ? bytes : 0;
}

int64_t trailingTagsStart(std::FILE* file, int64_t size) {
    int64_t end = size;
    for (int64_t tag = 0; (tag = tagBytesBefore(file, end)) != 0; end -= tag)
        if (tag < 0) return -1;
    return end;
}

int apeTagBehind(std::FILE* file, int64_t from, int64_t end) {
    unsigned char footer[APE_HEADER_BYTES];
    if (end - from < APE_HEADER_BYTES + 11) return 0;
    if (!readAt(file, end - APE_HEADER_BYTES, footer, sizeof footer)) return -1;
    const int64_t claimed = apeBytes(footer, true);
    if (claimed <= 0) return 0;
    // A footer that claims every byte from `from` on: its items may be
    // written wrong, but what lies there is the tag.
    if (claimed >= end - from) return 1;
    const bool hasHeader = littleEndian32(footer + 20) & APE_HAS_HEADER;
    return apeItemsFill(file, from + (hasHeader ? APE_HEADER_BYTES : 0), end - APE_HEADER_BYTES,
                        littleEndian32(footer + 16));
}
