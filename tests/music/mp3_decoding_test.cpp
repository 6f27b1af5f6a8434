// MP3 files as encoders write them: VBR with and without a Xing header, CBR,
// mono, MPEG-2 and 2.5 rates, low bit rates and free format all decode to
// their whole length at the right speed, a file over an hour is refused, and a
// read error is not taken for the end of a file. The files are made with
// ffmpeg, when it is installed.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "music/decoder.h"
#include "music/library.h"
#include "music/mp3_file.h"
#include "system/platform.h"
#include "sound_files.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t DEVICE_RATE = 48000;
constexpr double TONE_HZ = 440.0;
constexpr double NOISE_SECONDS = 0.5;

// Frames of sound in one MPEG audio frame: 1152 for MPEG-1 (32 kHz and up),
// 576 for MPEG-2 and 2.5.
int samplesPerFrame(int rate) { return rate >= 32000 ? 1152 : 576; }

// What a file without a LAME tag decodes to beyond its sound, in seconds: the
// encoder's delay (1105 frames for LAME at every rate) and the last frame's
// padding. A file with the tag has them taken off.
double untaggedExtraSeconds(int rate) { return (1105.0 + samplesPerFrame(rate)) / rate; }

// Half a second of loud noise, then `toneSeconds` of a 440 Hz tone, in every
// channel. An encoder spends many bits on the noise and few on the tone, so a
// VBR file's first frame says nothing of its length.
std::vector<float> noiseThenTone(int rate, int channels, double toneSeconds) {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.6f, 0.6f);
    const size_t noiseFrames = static_cast<size_t>(NOISE_SECONDS * rate);
    const size_t frames = noiseFrames + static_cast<size_t>(toneSeconds * rate);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] =
                i < noiseFrames ? noise(random) : 0.5f * static_cast<float>(std::sin(2.0 * M_PI * TONE_HZ * i / rate));
    return samples;
}

// Encodes `source` (a WAV file) with ffmpeg and `options` (words parted by
// spaces) into `mp3`; false when ffmpeg fails.
bool encodeMp3(const std::string& ffmpeg, const fs::path& source, const std::string& options, const fs::path& mp3) {
    std::vector<std::string> arguments = {"-i", source.string(), "-c:a", "libmp3lame"};
    std::istringstream words(options);
    for (std::string word; words >> word;) arguments.push_back(word);
    arguments.push_back(mp3.string());
    return runFfmpeg(ffmpeg, arguments);
}

// A CBR MPEG-1 Layer III stream with no tags, its frames' bit rates all set to
// "free": the decoder must find each frame's size from where the next starts.
// Empty when the stream is not that.
std::string asFreeFormat(std::string mp3) {
    const std::vector<size_t> sizes = mpeg1FrameSizes(mp3);
    if (sizes.empty()) return {};
    size_t at = 0;
    for (size_t size : sizes) {
        mp3[at + 2] = static_cast<char>(mp3[at + 2] & 0x0F);
        at += size;
    }
    return mp3;
}

// The tone's frequency in the left channel over [from, to) seconds: rising
// zero crossings per second.
double toneFrequency(const std::vector<float>& samples, uint32_t rate, double from, double to) {
    const size_t first = static_cast<size_t>(from * rate), last = static_cast<size_t>(to * rate);
    int crossings = 0;
    for (size_t i = first + 1; i < last; ++i)
        if (samples[2 * (i - 1)] < 0.0f && samples[2 * i] >= 0.0f) ++crossings;
    return crossings / (to - from);
}

// A file in memory read through a stdio stream, with a bad byte at `badByte`:
// once `failing` is set, a read that takes it fails.
struct FailingFile {
    std::string bytes;
    size_t badByte = 0;
    bool failing = false;
    size_t at = 0;
};

FILE* openFailingFile(FailingFile& file) {
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* into, size_t count) -> ssize_t {
        FailingFile& file = *static_cast<FailingFile*>(cookie);
        if (file.failing && file.at <= file.badByte && file.badByte < file.at + count) {
            errno = EIO;
            return -1;
        }
        count = std::min(count, file.bytes.size() - std::min(file.at, file.bytes.size()));
        std::memcpy(into, file.bytes.data() + file.at, count);
        file.at += count;
        return static_cast<ssize_t>(count);
    };
    io.seek = [](void* cookie, off64_t* offset, int whence) {
        FailingFile& file = *static_cast<FailingFile*>(cookie);
        const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off64_t(file.at) : off64_t(file.bytes.size());
        if (base + *offset < 0) return -1;
        file.at = static_cast<size_t>(base + *offset);
        *offset = off64_t(file.at);
        return 0;
    };
    return fopencookie(&file, "r", io);
}

} // namespace

// A read error is not the end of a file: one while the frames are found fails
// the opening, one while they are counted fails the count, one while they are
// decoded fails the read; none passes for a shorter song. (The file is larger
// than the reader's buffer, so that each step reads it again.)
TEST(Mp3Decoding, AReadErrorIsNotTheEnd) {
    TempFolder tmp;
    const fs::path path = tmp / "tone.mp3";
    std::vector<float> tone(30 * 44100);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * TONE_HZ * i / 44100));
    ASSERT_TRUE(writeSoundFile(path, tone, 1, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    const std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), size_t(100) << 10);

    enum Step { Finding, Counting, Decoding };
    for (Step failing : {Finding, Counting, Decoding}) {
        SCOPED_TRACE(failing == Finding ? "while finding" : failing == Counting ? "while counting" : "while decoding");
        FailingFile file{bytes, bytes.size() * 3 / 4, failing == Finding};
        Mp3File mp3;
        if (failing == Finding) {
            EXPECT_FALSE(mp3.open(openFailingFile(file)));
            continue;
        }
        ASSERT_TRUE(mp3.open(openFailingFile(file)));
        if (failing == Counting) {
            file.failing = true;
            EXPECT_EQ(mp3.scanLength(), -1);
            continue;
        }
        ASSERT_EQ(mp3.scanLength(), int64_t(tone.size()));
        file.failing = true;
        std::vector<float> block(4096 * mp3.channels());
        int64_t got = 0, frames = 0;
        while ((got = mp3.read(block.data(), 4096)) > 0) frames += got;
        EXPECT_EQ(got, -1);
        EXPECT_LT(frames, int64_t(tone.size()));
    }
}

// Each file decodes at the device rate to its real length (within what a file
// without a LAME tag adds; one with the tag to exactly its source) and its tone
// keeps its pitch: the file is read at its own rate and channel count. A VBR
// file without a Xing header is the one whose length a decoder trusting its
// first frame gets wrong (here by half).
TEST(Mp3Decoding, EncodedFilesPlayWholeAtTheRightSpeed) {
    const std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not on PATH: no MP3 files to decode";
    TempFolder tmp;
    // Nine seconds in all: ffmpeg 5.1 tags each file here exactly at this
    // length (at 8 kHz it tags 8.5 s 15 samples long).
    constexpr double TONE_SECONDS = 8.5;
    const struct {
        const char* name;
        int rate;
        int channels;
        const char* options;
        bool freeFormat;
    } cases[] = {
        {"VBR without a Xing header", 44100, 2, "-q:a 4 -write_xing 0", false},
        {"VBR with a Xing header", 44100, 2, "-q:a 4", false},
        {"CBR 128 kbps", 44100, 2, "-b:a 128k", false},
        {"mono", 44100, 1, "-q:a 4 -write_xing 0", false},
        {"48 kHz", 48000, 2, "-q:a 4", false},
        {"22.05 kHz (MPEG-2)", 22050, 2, "-q:a 4 -write_xing 0", false},
        {"16 kHz mono at 24 kbps (MPEG-2)", 16000, 1, "-b:a 24k", false},
        {"11.025 kHz VBR without a Xing header (MPEG-2.5)", 11025, 2, "-q:a 7 -write_xing 0", false},
        {"8 kHz mono at 8 kbps (MPEG-2.5)", 8000, 1, "-b:a 8k", false},
        {"free format", 44100, 2, "-b:a 160k -write_xing 0 -id3v2_version 0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = tmp / "source.wav";
        const fs::path mp3 = tmp / (std::string(c.name) + ".mp3");
        const std::vector<float> sound = noiseThenTone(c.rate, c.channels, TONE_SECONDS);
        const size_t sourceFrames = sound.size() / c.channels;
        ASSERT_TRUE(writeSoundFile(source, sound, c.channels, c.rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        ASSERT_TRUE(encodeMp3(ffmpeg, source, c.options, mp3)) << "ffmpeg could not encode it";
        if (c.freeFormat) {
            const std::string freeFormat = asFreeFormat(readFile(mp3));
            ASSERT_FALSE(freeFormat.empty());
            writeTextFile(mp3, freeFormat);
        }

        std::vector<float> samples;
        ASSERT_TRUE(decodeAudioFile(mp3.string(), DEVICE_RATE, samples));
        const double seconds = double(samples.size() / 2) / DEVICE_RATE;
        EXPECT_NEAR(seconds, NOISE_SECONDS + TONE_SECONDS, untaggedExtraSeconds(c.rate));
        EXPECT_NEAR(toneFrequency(samples, DEVICE_RATE, 1.0, NOISE_SECONDS + TONE_SECONDS - 0.5), TONE_HZ,
                    TONE_HZ * 0.005);
        // ffmpeg writes a LAME tag unless told not to; with one the file
        // decodes to exactly its source, at its own rate where nothing is
        // resampled.
        if (std::string(c.options).find("-write_xing 0") == std::string::npos) {
            ASSERT_TRUE(decodeAudioFile(mp3.string(), c.rate, samples));
            EXPECT_EQ(samples.size() / 2, sourceFrames);
        }
    }
}

// A song lasts an hour at most, an MP3's length counted from its frames: 50,000
// frames of 576 samples at 8 kHz, an hour to the sample, decode whole, and one
// frame more is refused with the usual line. (Decoded at 2000 Hz and loaded at
// 1000 Hz, as in the hostile files' test, to keep an hour of samples small.)
TEST(Mp3Decoding, AnHourIsTheLongestSong) {
    const std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not on PATH: no MP3 files to decode";
    TempFolder tmp;
    constexpr int RATE = 8000;
    constexpr uint32_t DECODE_RATE = 2000;
    constexpr uint32_t LOAD_RATE = 1000;
    constexpr size_t FRAME_BYTES = 72;  // MPEG-2.5 Layer III at 8 kbit/s and 8 kHz
    constexpr size_t HOUR_FRAMES = 3600 * RATE / 576;
    // A minute of tone as bare MPEG frames (no tags), so that copies join into one stream.
    const fs::path source = tmp / "minute.wav";
    const fs::path minute = tmp / "minute.mp3";
    std::vector<float> tone(60 * RATE);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * TONE_HZ * i / RATE));
    ASSERT_TRUE(writeSoundFile(source, tone, 1, RATE, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE(encodeMp3(ffmpeg, source, "-b:a 8k -write_xing 0 -id3v2_version 0", minute));
    const std::string oneMinute = readFile(minute);
    ASSERT_EQ(oneMinute.size() % FRAME_BYTES, 0u);

    for (size_t frames : {HOUR_FRAMES, HOUR_FRAMES + 1}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        std::string bytes;
        while (bytes.size() < frames * FRAME_BYTES) bytes += oneMinute;
        bytes.resize(frames * FRAME_BYTES);
        const fs::path path = tmp / (std::to_string(frames) + " frames.mp3");
        writeTextFile(path, bytes);
        const bool refused = frames > HOUR_FRAMES;

        std::vector<float> samples;
        EXPECT_EQ(decodeAudioFile(path.string(), DECODE_RATE, samples), !refused);
        EXPECT_NEAR(double(samples.size() / 2), refused ? 0.0 : 3600.0 * DECODE_RATE, 1.0);

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto track = loadTrack(path.string(), LOAD_RATE);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bool(track), !refused);
        EXPECT_EQ(err, refused ? "[library] cannot decode " + path.string() + "\n" : "");
    }
}
