#include "music/mp3_file.h"

#include <mpg123.h>

namespace {

// libmpg123 reads its own files with a system call per read, one byte at a time
// while it looks for the next frame after damage; through a buffered stream
// both the scan and the decoding cost far less.
constexpr size_t READ_BUFFER_BYTES = 1 << 16;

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

bool Mp3File::open(const std::string& path) {
    // The library (1.27 and later) needs no set-up of its own before a handle.
    int error = MPG123_OK;
    handle.reset(mpg123_new(nullptr, &error));
    file.reset(std::fopen(path.c_str(), "rbe"));
    if (!handle || !file) return false;
    mpg123_handle* decoder = handle.get();
    std::setvbuf(file.get(), nullptr, _IOFBF, READ_BUFFER_BYTES);

    // Quiet: its warnings about damaged frames would reach the terminal untagged.
    // Gapless: the encoder delay and padding a LAME tag names are taken off.
    // Float samples at whatever rate and channel count the first frame has.
    if (mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0) != MPG123_OK ||
        mpg123_format_none(decoder) != MPG123_OK ||
        mpg123_format2(decoder, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK ||
        mpg123_replace_reader_handle(decoder, readBytes, seekBytes, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder, file.get()) != MPG123_OK)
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
    if (mpg123_scan(handle.get()) != MPG123_OK) return -1;
    const off_t length = mpg123_length(handle.get());
    return length < 0 ? -1 : static_cast<int64_t>(length);
}

size_t Mp3File::read(float* out, size_t maxFrames) {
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
    return done / frameBytes;
}
