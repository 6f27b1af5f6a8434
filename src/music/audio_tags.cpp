#include "music/audio_tags.h"

#include <cstring>

namespace {

constexpr int64_t ID3V2_HEADER_BYTES = 10;
constexpr int64_t ID3V2_FOOTER_BYTES = 10;
constexpr unsigned char ID3V2_HAS_FOOTER = 0x10;

// Reads `count` bytes at `offset`; false when they are not all there.
bool readAt(std::FILE* file, int64_t offset, unsigned char* into, size_t count) {
    return fseeko(file, offset, SEEK_SET) == 0 && std::fread(into, 1, count, file) == count;
}

} // namespace

int64_t leadingTagBytes(std::FILE* file) {
    int64_t offset = 0;
    unsigned char header[ID3V2_HEADER_BYTES];
    // Each tag's size is four 7-bit bytes counting what follows its header.
    while (readAt(file, offset, header, sizeof header) && std::memcmp(header, "ID3", 3) == 0) {
        offset += ID3V2_HEADER_BYTES +
                  ((header[6] & 0x7F) << 21 | (header[7] & 0x7F) << 14 | (header[8] & 0x7F) << 7 | (header[9] & 0x7F));
        if (header[5] & ID3V2_HAS_FOOTER) offset += ID3V2_FOOTER_BYTES;
    }
    return offset;
}
