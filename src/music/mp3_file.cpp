#include "music/mp3_file.h"

#include <mpg123.h>

#include <cmath>

#include "music/audio_tags.h"

namespace {

// libmpg123 reads its own files with a system call per read, one byte at a time
// while it looks for the next frame after damage; through a buffered stream
// both the scan and the decoding cost far less.
constexpr size_t READ_BUFFER_BYTES = 1 << 16;

// How far the decoder looks for the next frame, before the first one or past
// damage: far beyond a damaged stretch of a download or a disc (libmpg123's own
// 1 KiB ended a song at the first larger one), and bounded, so that megabytes
// of random bytes are given up on within milliseconds.
constexpr long RESYNC_LIMIT_BYTES = 1 << 20;

// The most samples MPEG audio holds per byte of its frames: 576 in 24 bytes at
// its lowest bit rate, 8 kbit/s, at 24 kHz. Frames found in other data can be
// far smaller, and decoding those takes libmpg123 minutes and gigabytes.
constexpr int64_t MAX_SAMPLES_PER_BYTE = 24;

mpg123_ssize_t readBytes(void* file, void* into, size_t bytes) {
    FILE* stream = static_cast<FILE*>(file);
    const size_t got = std::fread(into, 1, bytes, stream);
    return got == 0 && std::ferror(stream) ? -1 : static_cast<mpg123_ssize_t>(got);
}

off_t seekBytes(void* file, off_t offset, int whence) {
    FILE* stream = static_cast<FILE*>(file);
    return fseeko(stream, offset, whence) == 0 ? ftello(stream) : -1;
}

} // namespace

void Mp3File::FileCloser::operator()(FILE* file) const { std::fclose(file); }

void Mp3File::HandleDeleter::operator()(mpg123_handle_struct* handle) const { mpg123_delete(handle); }

bool Mp3File::open(const std::string& path) { return open(std::fopen(path.c_str(), "rbe")); }

bool Mp3File::open(std::FILE* stream) {
    file.reset(stream);
    // The library (1.27 and later) needs no set-up of its own before a handle.
    int error = MPG123_OK;
    handle.reset(mpg123_new(nullptr, &error));
    if (!handle || !file) return false;
    mpg123_handle* decoder = handle.get();
    FILE* input = file.get();
    std::setvbuf(input, nullptr, _IOFBF, READ_BUFFER_BYTES);

    // Where the frames are looked for from: behind the tags in front.
    contentStart = leadingTagBytes(input);
    if (fseeko(input, 0, SEEK_SET) != 0) return false;

    // Quiet: its warnings about damaged frames would reach the terminal untagged.
    // Gapless: the encoder delay and padding a LAME tag names are taken off.
    // Float samples at whatever rate and channel count the first frame has.
    if (mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0) != MPG123_OK ||
        mpg123_param(decoder, MPG123_RESYNC_LIMIT, RESYNC_LIMIT_BYTES, 0) != MPG123_OK ||
        mpg123_format_none(decoder) != MPG123_OK ||
        mpg123_format2(decoder, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK ||
        mpg123_replace_reader_handle(decoder, readBytes, seekBytes, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder, input) != MPG123_OK)
        return false;

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32)
        return false;
    // That one format for the whole file: frames of another rate or channel
    // count further on are converted by the library, never passed on as they are.
    if (mpg123_format_none(decoder) != MPG123_OK ||
        mpg123_format(decoder, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return false;
    fileRate = static_cast<int>(rate);
    fileChannels = channels;
    return true;
}

int64_t Mp3File::scanLength() {
    mpg123_handle* decoder = handle.get();
    // Every frame from the one read at opening on: its bytes, its samples, and
    // what they come to at the file's rate (a frame at another rate can come
    // out of the library's conversion a sample longer than its share). Frames
    // that start where the one before ended are counted apart: the library
    // also finds a frame header here and there in other data, but hardly ever
    // two back to back.
    int64_t frameBytes = 0, backToBackBytes = 0, samples = 0, converted = 0, end = -1, lastBytes = 0;
    bool lastBackToBack = false, oneRate = true;
    int result = MPG123_OK;
    for (; result == MPG123_OK || result == MPG123_NEW_FORMAT; result = mpg123_framebyframe_next(decoder)) {
        mpg123_frameinfo2 frame{};
        if (mpg123_info2(decoder, &frame) != MPG123_OK || frame.rate <= 0) return -1;
        const int64_t start = mpg123_framepos(decoder);
        const bool backToBack = start == end;
        if (backToBack) backToBackBytes += frame.framesize + (lastBackToBack ? 0 : lastBytes);
        lastBackToBack = backToBack;
        lastBytes = frame.framesize;
        end = start + frame.framesize;
        frameBytes += frame.framesize;
        const int frameSamples = mpg123_spf(decoder);
        samples += frameSamples;
        if (frame.rate == fileRate) {
            converted += frameSamples;
        } else {
            oneRate = false;
            converted += static_cast<int64_t>(std::ceil(double(frameSamples) * fileRate / frame.rate)) + 1;
        }
    }
    // A read error is not the end of the file.
    if (std::ferror(file.get())) return -1;
    // No MPEG audio: frames back to back that fill less than half of the bytes
    // from the tags in front to the end of the last frame (what follows is
    // never played), or frames too small for their sound.
    if (2 * backToBackBytes < end - contentStart || samples > MAX_SAMPLES_PER_BYTE * frameBytes) return -1;
    // The library counts a file of one rate that it read to the end itself, the
    // encoder delay and padding taken off as it does when decoding.
    const int64_t length = oneRate && result == MPG123_DONE ? mpg123_length(decoder) : converted;
    return length >= 0 && mpg123_seek(decoder, 0, SEEK_SET) == 0 ? length : -1;
}

int64_t Mp3File::read(float* out, size_t maxFrames) {
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(fileChannels);
    const size_t wanted = maxFrames * frameBytes;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    size_t done = 0;
    // A new format is only announced (the output stays as fixed at opening):
    // decoding goes on. The end, an error or damage it gave up on stops it.
    for (int result = MPG123_NEW_FORMAT; result == MPG123_NEW_FORMAT && done < wanted;) {
        size_t got = 0;
        result = mpg123_read(handle.get(), bytes + done, wanted - done, &got);
        done += got;
    }
    // A read error is not the end of the file.
    return std::ferror(file.get()) ? -1 : static_cast<int64_t>(done / frameBytes);
}
