#include "music/mp3_file.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// libmpg123 reads its own files with a system call per read; through a
// buffered stream both the scan and the decoding cost far less.
constexpr size_t READ_BUFFER_BYTES = 1 << 16;

// libmpg123 steps over the byte put in front of a run after lost bytes, and
// looks no further for a frame: what is not in a run is never its to find.
constexpr long RESYNC_LIMIT_BYTES = 2;

// Songs joined at other rates make a few stretches of one rate; a file whose
// rate changes more often is no such song, and each change costs the caller a
// resampler of its own.
constexpr int MAX_RATE_STRETCHES = 256;

mpg123_ssize_t readRuns(void* runs, void* into, size_t bytes) {
    return static_cast<mpg123_ssize_t>(static_cast<RunStream*>(runs)->read(static_cast<unsigned char*>(into), bytes));
}

off_t seekRuns(void* runs, off_t offset, int whence) {
    return static_cast<off_t>(static_cast<RunStream*>(runs)->seek(offset, whence));
}

} // namespace

void Mp3File::FileCloser::operator()(FILE* file) const { std::fclose(file); }

void Mp3File::HandleDeleter::operator()(mpg123_handle_struct* handle) const { mpg123_delete(handle); }

bool Mp3File::open(std::FILE* stream, double maxSeconds) {
    file.reset(stream);
    // The library (1.27 and later) needs no set-up of its own before a handle.
    int error = MPG123_OK;
    handle.reset(mpg123_new(nullptr, &error));
    if (!handle || !file) return false;
    mpg123_handle* decoder = handle.get();
    FILE* input = file.get();
    std::setvbuf(input, nullptr, _IOFBF, READ_BUFFER_BYTES);

    // A file without a run of frames holds no MPEG audio.
    FrameRuns found;
    if (!findFrameRuns(input, found, maxSeconds) || found.runs.empty() || found.seconds > maxSeconds) return false;
    runs.reset(input, std::move(found));

    // Quiet: its warnings about damaged frames would reach the terminal untagged.
    // Gapless: the encoder delay and padding a LAME tag names are taken off.
    // Float samples at whatever rate and channel count the first frame has.
    if (mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0) != MPG123_OK ||
        mpg123_param(decoder, MPG123_RESYNC_LIMIT, RESYNC_LIMIT_BYTES, 0) != MPG123_OK ||
        mpg123_format_none(decoder) != MPG123_OK ||
        mpg123_format2(decoder, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK ||
        mpg123_replace_reader_handle(decoder, readRuns, seekRuns, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder, &runs) != MPG123_OK)
        return false;

    // Each part comes out at its own rate and channel count: the library
    // converts nothing.
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32)
        return false;
    partRate = static_cast<int>(rate);
    partChannels = channels;
    return true;
}

int64_t Mp3File::scanLength() {
    mpg123_handle* decoder = handle.get();
    const int firstRate = partRate;
    // Every frame from the one read at opening on: its samples, and what they
    // come to at the first rate (each stretch of one rate up to a sample
    // longer than its share once converted). Before that frame the library
    // has passed over those that lie wholly in the encoder delay a LAME tag
    // names (one in MPEG-2 and 2.5, whose frames are shorter than the delay):
    // they count too, as the whole delay is taken off below.
    int64_t converted = 0, stretch = int64_t(mpg123_tellframe(decoder)) * mpg123_spf(decoder);
    long stretchRate = firstRate;
    stretches = 1;
    auto convertStretch = [&] {
        converted += stretchRate == firstRate
                         ? stretch
                         : static_cast<int64_t>(std::ceil(double(stretch) * firstRate / double(stretchRate))) + 1;
        stretch = 0;
    };
    int result = MPG123_OK;
    for (; result == MPG123_OK || result == MPG123_NEW_FORMAT; result = mpg123_framebyframe_next(decoder)) {
        mpg123_frameinfo2 frame{};
        if (mpg123_info2(decoder, &frame) != MPG123_OK || frame.rate <= 0) return -1;
        if (frame.rate != stretchRate) {
            convertStretch();
            stretchRate = frame.rate;
            if (++stretches > MAX_RATE_STRETCHES) return -1;
        }
        stretch += mpg123_spf(decoder);
    }
    convertStretch();
    const bool oneRate = stretches == 1;
    // A read error is not the end of the file.
    if (std::ferror(file.get())) return -1;
    if (oneRate && result == MPG123_DONE) {
        // The library counts a file of one rate that it read to the end
        // itself, the encoder delay and padding taken off as it does when
        // decoding.
        const int64_t length = mpg123_length(decoder);
        return length >= 0 && mpg123_seek(decoder, 0, SEEK_SET) == 0 ? length : -1;
    }
    // The library takes the encoder delay and padding its first frame names
    // off the first part too; it cannot seek in files joined at another
    // rate, so it reads the runs again from their start.
    long delay = -1, padding = -1;
    double unused = 0;
    if (mpg123_getstate(decoder, MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK &&
        mpg123_getstate(decoder, MPG123_ENC_PADDING, &padding, &unused) == MPG123_OK && delay > 0 && padding >= 0)
        converted = std::max<int64_t>(0, converted - delay - padding);
    return runs.seek(0, SEEK_SET) == 0 && mpg123_open_handle(decoder, &runs) == MPG123_OK ? converted : -1;
}

int64_t Mp3File::read(float* out, size_t maxFrames) {
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(partChannels);
    const size_t wanted = maxFrames * frameBytes;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    size_t done = 0;
    // A new format that is the part's own is only announced: decoding goes
    // on. Another ends the part (one the library cannot tell ends the file);
    // the end, an error or damage the decoder gave up on ends the reading.
    for (int result = MPG123_NEW_FORMAT; result == MPG123_NEW_FORMAT && done < wanted && !nextRate;) {
        size_t got = 0;
        result = mpg123_read(handle.get(), bytes + done, wanted - done, &got);
        done += got;
        if (result != MPG123_NEW_FORMAT) break;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1)
            nextRate = -1;
        else if (rate != partRate || channels != partChannels) {
            nextRate = rate;
            nextChannels = channels;
        }
    }
    // A read error is not the end of the file.
    return std::ferror(file.get()) ? -1 : static_cast<int64_t>(done / frameBytes);
}

bool Mp3File::nextPart() {
    if (nextRate <= 0) return false;
    partRate = static_cast<int>(nextRate);
    partChannels = nextChannels;
    nextRate = 0;
    return true;
}
