// Malformed and hostile song files: forged rates and lengths, broken samples,
// damaged MP3s, files that are no MPEG audio, names that lie about the format
// and control characters in file names cost little time and memory, never
// throw and never spoil the analysis. The program also runs under a
// virtual-memory limit.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>

#include "music/decoder.h"
#include "music/library.h"
#include "music/mp3_file.h"
#include "system/platform.h"
#include "sound_files.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t DEVICE_RATE = 48000;
// Floats a sample vector sized from the file's length may hold beyond what
// decodes: the resampler's rounding.
constexpr size_t SIZING_SLACK = 64;

void putLE(std::string& bytes, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i));
}

// A canonical WAV file: format 1 is integer PCM, 3 is IEEE float.
std::string wavBytes(uint32_t rate, int channels, int format, int bits, const std::string& data) {
    const int blockAlign = channels * bits / 8;
    std::string bytes = "RIFF";
    putLE(bytes, 36 + data.size(), 4);
    bytes += "WAVEfmt ";
    putLE(bytes, 16, 4);
    putLE(bytes, format, 2);
    putLE(bytes, channels, 2);
    putLE(bytes, rate, 4);
    putLE(bytes, uint64_t(rate) * blockAlign, 4);
    putLE(bytes, blockAlign, 2);
    putLE(bytes, bits, 2);
    bytes += "data";
    putLE(bytes, data.size(), 4);
    return bytes + data;
}

std::string floatWav(uint32_t rate, const std::vector<float>& mono) {
    std::string data;
    for (float v : mono) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putLE(data, bits, 4);
    }
    return wavBytes(rate, 1, 3, 32, data);
}

// 16-bit mono PCM of a tone that never comes near silence (nothing is trimmed).
std::string toneWav(uint32_t rate, size_t frames) {
    std::string data;
    for (size_t i = 0; i < frames; ++i)
        putLE(data, static_cast<uint16_t>(static_cast<int16_t>(10000 + 5000 * std::sin(0.05 * i))), 2);
    return wavBytes(rate, 1, 1, 16, data);
}

std::vector<float> stereoTone(size_t frames) {
    std::vector<float> samples(2 * frames);
    for (size_t i = 0; i < frames; ++i) samples[2 * i] = samples[2 * i + 1] = 0.3f + 0.2f * std::sin(0.05f * i);
    return samples;
}

// A 44.1 kHz file of the tone written by libsndfile, as bytes.
std::string encodedTone(const fs::path& folder, int format, const std::string& name, size_t seconds = 1) {
    const fs::path path = folder / name;
    if (!writeSoundFile(path, stereoTone(seconds * 44100), 2, 44100, format)) return {};
    return readFile(path);
}

// FLAC's STREAMINFO follows "fLaC" and a 4-byte block header: the 20-bit rate
// starts at byte 18, the 36-bit total sample count in the low half of byte 21.
std::string withFlacRate(std::string flac, uint32_t rate) {
    flac[18] = static_cast<char>(rate >> 12);
    flac[19] = static_cast<char>(rate >> 4);
    flac[20] = static_cast<char>((flac[20] & 0x0F) | ((rate & 0x0F) << 4));
    return flac;
}

std::string withFlacTotal(std::string flac, uint64_t total) {
    flac[21] = static_cast<char>((flac[21] & 0xF0) | ((total >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) flac[22 + i] = static_cast<char>(total >> (24 - 8 * i));
    return flac;
}

// The encoder's first MP3 frame is a Xing frame; its frame count follows the
// "Xing" tag and its flags.
std::string withXingFrames(std::string mp3, uint32_t frames) {
    const size_t tag = mp3.find("Xing");
    if (tag == std::string::npos) return {};
    for (int i = 0; i < 4; ++i) mp3[tag + 8 + i] = static_cast<char>(frames >> (24 - 8 * i));
    return mp3;
}

// Random bytes, the same for the same seed.
std::string junkBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// An empty ID3v2.4 tag of `padding` bytes, as found before the audio of many
// files; with a footer, the header again ("3DI" for "ID3") after the padding.
std::string id3Tag(uint32_t padding, bool footer = false) {
    std::string header = "\x04";
    header += '\0';                           // revision
    header += static_cast<char>(footer << 4);  // flags
    for (int shift : {21, 14, 7, 0}) header += static_cast<char>((padding >> shift) & 0x7F);
    return "ID3" + header + std::string(padding, '\0') + (footer ? "3DI" + header : "");
}

std::string withJunkAt(std::string bytes, size_t at, const std::string& junk) { return bytes.insert(at, junk); }

void putBE(std::string& bytes, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i));
}

// A cover picture of `bytes` bytes (a PNG's signature, then random bytes, as
// compressed pixels look).
std::string picture(size_t bytes) { return "\x89PNG\r\n\x1a\n" + junkBytes(bytes - 8, 9); }

// An ID3v2.3 tag of one frame, `id` holding `content`.
std::string tagOfOneFrame(const std::string& id, const std::string& content) {
    std::string frame = id;
    putBE(frame, content.size(), 4);
    frame += std::string(2, '\0');  // flags
    frame += content;
    std::string tag = "ID3\x03";
    tag += std::string(2, '\0');  // revision, flags
    for (int shift : {21, 14, 7, 0}) tag += static_cast<char>((frame.size() >> shift) & 0x7F);
    return tag + frame;
}

// An ID3v2.3 tag that holds a front cover picture (an APIC frame), as taggers
// put in front of a song.
std::string coverTag(const std::string& png) {
    return tagOfOneFrame("APIC", std::string("\0image/png\0\x03\0", 14) + png);
}

// An APEv2 tag of one binary item, `key` holding `value`, with a header in
// front or with its footer alone.
std::string apeTag(const std::string& key, const std::string& value, bool withHeader) {
    std::string item;
    putLE(item, value.size(), 4);
    putLE(item, 2, 4);  // binary
    item += key + '\0' + value;
    constexpr uint32_t HAS_HEADER = 1u << 31, IS_HEADER = 1u << 29;
    auto headerOrFooter = [&](uint32_t flags) {
        std::string bytes = "APETAGEX";
        putLE(bytes, 2000, 4);              // version
        putLE(bytes, item.size() + 32, 4);  // the items and the footer
        putLE(bytes, 1, 4);                 // one item
        putLE(bytes, flags | (withHeader ? HAS_HEADER : 0), 4);
        return bytes + std::string(8, '\0');
    };
    return (withHeader ? headerOrFooter(IS_HEADER) : "") + item + headerOrFooter(0);
}

// An ID3v1 tag, the last 128 bytes of a file.
std::string id3v1Tag() {
    std::string id3v1 = "TAG" + std::string("A song") + std::string(128 - 9, '\0');
    id3v1.back() = '\xFF';  // no genre
    return id3v1;
}

// A Lyrics3 v2 tag of one line, which stands before an ID3v1 tag.
std::string lyrics3Tag(const std::string& line) {
    std::string field = std::to_string(line.size());
    std::string tag = "LYRICSBEGIN" + ("LYR" + std::string(5 - field.size(), '0') + field) + line;
    const std::string size = std::to_string(tag.size());
    return tag + std::string(6 - size.size(), '0') + size + "LYRICS200";
}

// An APEv2 tag that holds a front cover picture, then an ID3v1 tag, as taggers
// put behind a song.
std::string apeCoverAndId3v1Tags(const std::string& png) {
    return apeTag("Cover Art (Front)", std::string("cover.png\0", 10) + png, true) + id3v1Tag();
}

// A 1000 Hz mono FLAC file of the tone, as bytes.
std::string toneFlac(const fs::path& folder, size_t frames) {
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i) mono[i] = 0.3f + 0.15f * std::sin(0.05f * i);
    const fs::path path = folder / "tone.flac";
    if (!writeSoundFile(path, mono, 1, 1000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)) return {};
    return readFile(path);
}

// Lowers the process's address-space limit to what it uses now plus `spareBytes`.
void limitAddressSpace(size_t spareBytes) {
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t usedBytes = 0;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) usedBytes = std::stoull(line.substr(7)) * 1024;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = std::min<rlim_t>(usedBytes + spareBytes, limit.rlim_max);
    setrlimit(RLIMIT_AS, &limit);
}

// A file of a table of cases and what it decodes to.
struct FileCase {
    const char* name;
    std::string bytes;
    size_t frames;     // frames decoded at the device rate; 0: refused
    double tolerance;  // on the frame count
};

// Decodes `path` at `rate`: refused when `frames` is 0, else `frames` frames
// (within `tolerance`) in a vector sized once from the file's length (at most
// `sizingSlack` floats beyond what decodes), never grown. Nothing throws.
// Returns the samples.
std::vector<float> expectDecoded(const fs::path& path, uint32_t rate, size_t frames, double tolerance,
                                 size_t sizingSlack = SIZING_SLACK) {
    std::vector<float> samples;
    bool decoded = false;
    EXPECT_NO_THROW(decoded = decodeAudioFile(path.string(), rate, samples));
    EXPECT_EQ(decoded, frames != 0);
    EXPECT_NEAR(double(samples.size() / 2), double(frames), tolerance);
    EXPECT_LE(samples.capacity(), samples.size() + sizingSlack);
    return samples;
}

// Loads `path` at `rate` with its output captured; `err` gets its standard error.
std::shared_ptr<Track> loadCapturingErrors(const fs::path& path, uint32_t rate, std::string& err) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto track = loadTrack(path.string(), rate);
    testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return track;
}

// Loads `path` at `rate` with its output captured: refused (no track, the usual
// line) when `refused`, else a track and nothing on standard error.
std::shared_ptr<Track> expectLoadedOrRefused(const fs::path& path, uint32_t rate, bool refused) {
    std::string err;
    auto track = loadCapturingErrors(path, rate, err);
    if (refused) {
        EXPECT_FALSE(track);
        EXPECT_EQ(err, "[library] cannot decode " + path.string() + "\n");
    } else {
        EXPECT_TRUE(track);
        EXPECT_EQ(err, "");
    }
    return track;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// 12 s of 44.1 kHz clicks at 100 bpm: a decaying 1 kHz burst every 0.6 s.
std::vector<float> clickTrack() {
    const int rate = 44100;
    std::vector<float> samples(12 * rate, 0.0f);
    const size_t beat = rate * 6 / 10;
    for (size_t start = 0; start < samples.size(); start += beat)
        for (size_t i = 0; i < 2000 && start + i < samples.size(); ++i)
            samples[start + i] = 0.8f * std::exp(-static_cast<float>(i) / 300.0f) * std::sin(2.0f * float(M_PI) * 1000.0f * i / rate);
    return samples;
}

bool allFinite(const SongAnalysis& a) {
    const SongTraits& t = a.traits;
    for (float v : {t.bpm, t.bright, t.bass, t.air, t.dyn, t.dens})
        if (!std::isfinite(v)) return false;
    for (float v : a.energy)
        if (!std::isfinite(v)) return false;
    for (const FrameFeatures& f : a.frames)
        if (!std::isfinite(f.loud) || !std::isfinite(f.onset) || !std::isfinite(f.bass) || !std::isfinite(f.high))
            return false;
    return true;
}

// The level of `hz` in the left channel of the second of `samples` (stereo at
// the device rate) from `from` seconds on, through a Blackman-Harris window; 0
// past the end.
double levelAt(const std::vector<float>& samples, double from, double hz) {
    const size_t start = size_t(from * DEVICE_RATE), count = DEVICE_RATE;
    static const std::vector<double> window = [count] {
        std::vector<double> w(count);
        for (size_t i = 0; i < count; ++i) {
            const double x = 2 * M_PI * double(i) / double(count - 1);
            w[i] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        }
        return w;
    }();
    if (2 * (start + count) > samples.size()) return 0;
    const std::complex<double> step = std::polar(1.0, -2 * M_PI * hz / DEVICE_RATE);
    std::complex<double> phase = 1, sum = 0;
    for (size_t i = 0; i < count; ++i, phase *= step) sum += window[i] * double(samples[2 * (start + i)]) * phase;
    return std::abs(sum);
}

// How far (dB) under a part's tone of `hz` its strongest image lies, in the
// second of `samples` from `from` on: a poor conversion from the part's
// `partRate` leaves tones at k * partRate +- hz, folded at the first part's
// `firstRate` (which the part went through) or at the device rate.
double worstImage(const std::vector<float>& samples, double from, double hz, int partRate, int firstRate) {
    auto fold = [](double f, double rate) {
        f = std::fmod(f, rate);
        return f > rate / 2 ? rate - f : f;
    };
    double worst = 0;
    for (int k = 1; k <= 3; ++k)
        for (double image : {k * partRate - hz, k * partRate + hz})
            for (double at : {fold(fold(image, firstRate), DEVICE_RATE), fold(image, DEVICE_RATE)})
                if (std::fabs(at - hz) > 20 && at > 20) worst = std::max(worst, levelAt(samples, from, at));
    return 20 * std::log10(worst / levelAt(samples, from, hz));
}

} // namespace

// Each file is either refused at once with the usual line or decodes to its
// real content (a damaged one to what of it decodes), whatever its header or
// name claims, with nothing else on standard error; nothing throws.
TEST(HostileFiles, ForgedRatesAndLengthsCostNoTimeOrMemory) {
    TempFolder tmp;
    const std::string flac = encodedTone(tmp.path(), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "second.flac");
    const std::string mp3 = encodedTone(tmp.path(), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "second.mp3");
    const std::string wav = encodedTone(tmp.path(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, "second.wav");
    const std::string rifx = encodedTone(tmp.path(), SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, "rifx.wav");
    const std::string rf64 = encodedTone(tmp.path(), SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "rf64.wav");
    ASSERT_FALSE(flac.empty());
    ASSERT_FALSE(mp3.empty());
    ASSERT_EQ(rifx.substr(0, 4), "RIFX");
    ASSERT_EQ(rf64.substr(0, 4), "RF64");
    const std::string sixteenBytes(16, '\x10');
    std::string lyingWav = wavBytes(DEVICE_RATE, 1, 1, 16, sixteenBytes);
    lyingWav.replace(40, 4, "\xF0\xFF\xFF\xFF");  // data chunk of 4 GB

    const size_t refused = 0;
    const FileCase cases[] = {
        {"rate 1 Hz.wav", wavBytes(1, 1, 1, 16, sixteenBytes), refused, 0},
        {"rate 2 Hz.wav", wavBytes(2, 1, 1, 16, sixteenBytes), refused, 0},
        {"rate 999 Hz.wav", toneWav(999, 999), refused, 0},
        {"rate 1000 Hz.wav", toneWav(1000, 1000), DEVICE_RATE, 1},
        {"rate 1000001 Hz.wav", toneWav(1000001, 4096), refused, 0},
        {"rate 1 Hz.flac", withFlacRate(flac, 1), refused, 0},
        // An hour and one frame of real 8-bit silence at 1000 Hz (3.6 MB).
        {"an hour and a frame.wav", wavBytes(1000, 1, 1, 8, std::string(3600 * 1000 + 1, '\x80')), refused, 0},
        {"huge total.flac", withFlacTotal(flac, (uint64_t(1) << 36) - 1), DEVICE_RATE, 1},
        {"huge xing count.mp3", withXingFrames(mp3, 0xFFFFFFFF), DEVICE_RATE, DEVICE_RATE * 0.05},
        {"lying data size.wav", lyingWav, 8, 0},
        // The content tells the format, whatever the name.
        {"junk.mp3", junkBytes(1 << 16, 1), refused, 0},
        {"an ID3 tag and junk.mp3", id3Tag(100) + junkBytes(4096, 2), refused, 0},
        {"a WAV named.mp3", toneWav(DEVICE_RATE, DEVICE_RATE / 2), DEVICE_RATE / 2, 0},
        {"an MP3 named.wav", mp3, DEVICE_RATE, DEVICE_RATE * 0.05},
        {"a FLAC behind an ID3 tag.flac", id3Tag(300) + flac, DEVICE_RATE, 1},
        {"a WAV behind an ID3 tag with a footer.wav", id3Tag(300, true) + wav, DEVICE_RATE, 1},
        {"a WAV behind two ID3 tags.wav", id3Tag(100) + id3Tag(300) + wav, DEVICE_RATE, 1},
        {"a big-endian RIFX WAV named.mp3", rifx, DEVICE_RATE, 1},
        {"an RF64 WAV named.mp3", rf64, DEVICE_RATE, 1},
        // A damaged MP3 plays what decodes: on past junk, up to a cut (the
        // first half of the bytes, less the tag frame, the encoder's delay and
        // a frame or two about the damage).
        {"short junk in the middle.mp3", withJunkAt(mp3, mp3.size() / 2, junkBytes(500, 3)), DEVICE_RATE,
         DEVICE_RATE * 0.05},
        {"long junk in the middle.mp3", withJunkAt(mp3, mp3.size() / 2, junkBytes(4000, 4)), DEVICE_RATE,
         DEVICE_RATE * 0.05},
        {"cut in a frame.mp3", mp3.substr(0, mp3.size() / 2 + 100), DEVICE_RATE * 45 / 100, DEVICE_RATE * 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const fs::path path = tmp / c.name;
        writeTextFile(path, c.bytes);

        expectDecoded(path, DEVICE_RATE, c.frames, c.tolerance);

        const auto start = std::chrono::steady_clock::now();
        auto track = expectLoadedOrRefused(path, DEVICE_RATE, c.frames == refused);
        // A bound a busy machine meets: the faults it catches (decoding what a
        // forged header claims) take minutes.
        EXPECT_LT(millisecondsSince(start), 30000.0);
        if (track) {
            EXPECT_NEAR(double(track->samples.size() / 2), double(c.frames), c.tolerance);
        }
    }
}

// MP3s damaged in every common way (bytes overwritten, a span zeroed, replaced
// by junk, repeated or with junk put in, the file cut short), made from a good
// one by seeded mutations: each plays what decodes, in a vector sized once, its
// samples within the limit and its analysis finite. The frames the damage left
// whole play, before and after it, but for a few about it; junk is never
// played (no more than the song, and where no frame that plays was touched,
// nothing above full scale); a file without four whole frames in a row may be
// refused. The usual line is all that reaches standard error. Nothing throws.
TEST(HostileFiles, DamagedMp3sPlayWhatDecodes) {
    TempFolder tmp;
    constexpr size_t SECONDS = 3;
    const std::string mp3 = encodedTone(tmp.path(), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "tone.mp3", SECONDS);
    ASSERT_FALSE(mp3.empty());
    const std::vector<size_t> frameSizes = mpeg1FrameSizes(mp3);  // the first is the Xing frame
    ASSERT_GT(frameSizes.size(), 100u);
    constexpr uint32_t FILE_RATE = 44100;
    constexpr size_t MPEG1_FRAME = 1152;  // frames of sound in an MPEG-1 audio frame
    // Frames that may not play beyond the last of each stretch of whole ones
    // (it ends where the damage begins): the encoder delay and padding, and a
    // lone whole frame at the end.
    constexpr size_t FRAMES_ABOUT_DAMAGE = 3;
    // A run of frames starts at four that chain.
    constexpr size_t RUN_START = 4;
    std::mt19937 random(7);
    auto below = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random); };
    const char* kinds[] = {"bytes overwritten", "span zeroed", "span replaced by junk",
                           "junk put in", "span repeated", "cut short"};
    for (int round = 0; round < 60; ++round) {
        const int kind = round % 6;
        std::string bytes = mp3;
        const size_t at = below(bytes.size());
        const size_t span = std::min(1 + below(3000), bytes.size() - at);
        // The spans of the good file's bytes the damage touches; bytes put in
        // touch the frame they go into with an empty span.
        std::vector<std::pair<size_t, size_t>> touched;
        switch (kind) {
        case 0:
            for (size_t n = 1 + below(200); n > 0; --n) {
                const size_t where = below(bytes.size());
                bytes[where] = static_cast<char>(random());
                touched.emplace_back(where, where + 1);
            }
            break;
        case 1: bytes.replace(at, span, span, '\0'); touched.emplace_back(at, at + span); break;
        case 2: bytes.replace(at, span, junkBytes(span, round)); touched.emplace_back(at, at + span); break;
        case 3: bytes.insert(at, junkBytes(span, round)); touched.emplace_back(at, at); break;
        case 4: {
            const size_t where = below(bytes.size());
            bytes.insert(where, mp3.substr(at, span));
            touched.emplace_back(where, where);
            break;
        }
        case 5: bytes.resize(at); touched.emplace_back(at, mp3.size()); break;
        }
        SCOPED_TRACE(std::string(kinds[kind]) + ", round " + std::to_string(round));
        const fs::path path = tmp / ("damaged " + std::to_string(round) + ".mp3");
        writeTextFile(path, bytes);

        // The good file's audio frames the damage left whole: in each stretch
        // of them that can start a run, all but the last must play.
        size_t mustPlay = 0, inARow = 0;
        for (size_t i = 1, start = frameSizes[0]; i <= frameSizes.size(); start += frameSizes[i++]) {
            const size_t end = i < frameSizes.size() ? start + frameSizes[i] : start;
            const bool whole = i < frameSizes.size() && std::none_of(touched.begin(), touched.end(), [&](auto t) {
                                   return start < t.second && t.first < end;
                               });
            if (whole) {
                ++inARow;
            } else {
                if (inARow >= RUN_START) mustPlay += inARow - 1;
                inARow = 0;
            }
        }
        const bool mayBeRefused = mustPlay == 0;
        const size_t leastFrames = MPEG1_FRAME * (std::max(mustPlay, FRAMES_ABOUT_DAMAGE) - FRAMES_ABOUT_DAMAGE);
        // The song's frames whole, without its encoder delay and padding taken off.
        const size_t allFrames = MPEG1_FRAME * (frameSizes.size() - 1);
        // No frame that plays holds bytes of junk or zeros.
        const bool playsNoDamage = kind == 3 || kind == 4 || kind == 5;

        // At the file's own rate nothing is resampled: the samples are as tamed.
        std::vector<float> samples;
        EXPECT_NO_THROW(decodeAudioFile(path.string(), FILE_RATE, samples));
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float v) { return std::fabs(v) <= 4.0f; }));
        if (playsNoDamage) {
            EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float v) { return std::fabs(v) <= 1.0f; }));
        }
        // The song's frames; with a span repeated, at most what 3000 more bytes
        // hold at 32 kbps, the lowest MPEG-1 bit rate: 0.75 s.
        EXPECT_LE(samples.size() / 2, allFrames + (kind == 4 ? FILE_RATE * 3 / 4 + MPEG1_FRAME : 0));
        EXPECT_GE(samples.size() / 2, leastFrames);
        // Sized once, from the scanned length, which a damaged frame that
        // decodes to nothing leaves up to a frame long, and a stray frame at
        // another rate two more (the frames are then counted whole, without
        // the encoder delay and padding the decoder takes off).
        EXPECT_LE(samples.capacity(), samples.size() + 2 * 3 * MPEG1_FRAME);

        std::string err;
        auto track = loadCapturingErrors(path, DEVICE_RATE, err);
        if (track) {
            EXPECT_TRUE(allFinite(track->analysis));
            EXPECT_EQ(err, "");
        } else {
            EXPECT_TRUE(mayBeRefused);
            EXPECT_EQ(err, "[library] cannot decode " + path.string() + "\n");
        }
    }
}

// `bytes` `count` times over.
std::string repeated(const std::string& bytes, size_t count) {
    std::string all;
    all.reserve(bytes.size() * count);
    for (size_t i = 0; i < count; ++i) all += bytes;
    return all;
}

// The sound of an ffmpeg `source` filter, encoded by `ffmpeg` with `options`
// into a file in `tmp` (named .mp3, whatever the format), as bytes; empty when
// ffmpeg fails.
std::string encodedSound(const std::string& ffmpeg, const TempFolder& tmp, const std::string& source,
                         std::vector<std::string> options) {
    const fs::path path = tmp / "encoded.mp3";
    options.insert(options.begin(), {"-f", "lavfi", "-i", source});
    options.push_back(path.string());
    return runFfmpeg(ffmpeg, options) ? readFile(path) : std::string();
}

// MP3s as a collection or the open internet holds them, made with ffmpeg (one
// with lame, kept with the tests): damage of any size in a song, before it or
// after it, zeros or random bytes, is stepped over and never played (the song
// within two MP3 frames of its length, nothing above full scale); tags are
// stepped over wherever they stand, however large, but only valid ones (a fake
// tag header is other bytes); files joined at a change of rate, or joined
// tagged files, play as long as their parts; short and low-rate files play
// whole. Files without a run of MPEG audio frames (AAC named .mp3, with or
// without a fake tag in front, megabytes of random bytes) and frames no
// encoder writes (free-format frames below their layer's lowest bit rate,
// which took minutes and gigabytes to decode, Layer I or II in MPEG-2.5) are
// refused before anything is decoded. The usual line is all that reaches
// standard error.
TEST(HostileFiles, DamagedJoinedAndForeignMp3s) {
    const std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not on PATH: no MP3 files to make";
    TempFolder tmp;
    auto encoded = [&](const std::string& source, const std::vector<std::string>& options) {
        return encodedSound(ffmpeg, tmp, source, options);
    };
    // `seconds` of a 440 Hz tone at `rate` in `channels` channels, as an MP3
    // written with `options`.
    auto tone = [&](const std::string& seconds, int rate, int channels, std::vector<std::string> options) {
        options.insert(options.begin(), {"-ac", std::to_string(channels), "-c:a", "libmp3lame"});
        return encoded("sine=f=440:d=" + seconds + ":r=" + std::to_string(rate), options);
    };
    // Frames decoded at the device rate.
    auto decodedFrames = [&](const std::string& bytes) {
        const fs::path path = tmp / "reference.mp3";
        writeTextFile(path, bytes);
        std::vector<float> samples;
        return decodeAudioFile(path.string(), DEVICE_RATE, samples) ? samples.size() / 2 : 0;
    };
    // A song and a clip with their ID3 tag and LAME tag; the song's frames
    // alone; parts without tags, to be joined.
    const std::string song = tone("20", 44100, 2, {"-b:a", "64k"});
    const std::string untaggedSong = tone("20", 44100, 2, {"-b:a", "64k", "-id3v2_version", "0"});
    const std::string clip = tone("2", 44100, 2, {});
    const std::vector<std::string> bare = {"-write_xing", "0", "-id3v2_version", "0"};
    const std::string stereo44 = tone("5", 44100, 2, bare);
    const std::string mono22 = tone("5", 22050, 1, bare);
    const std::string stereo48 = tone("5", 48000, 2, bare);
    // A millisecond: a LAME tag frame, a frame of sound and one of padding.
    const std::string blip = tone("0.001", 44100, 2, {"-id3v2_version", "0"});
    const std::vector<size_t> blipFrames = mpeg1FrameSizes(blip);
    // MPEG-1 Layer II at 64 kbit/s, which codes 8 sub-bands, in stereo; made
    // joint stereo with a bound of 16 sub-bands, as damage to its headers can.
    std::string jointStereo = encoded("sine=f=440:d=5:r=44100", {"-ac", "2", "-c:a", "mp2", "-b:a", "64k", "-f", "mp2"});
    const std::string mp2 = jointStereo;
    const std::vector<size_t> mp2Frames = mpeg1FrameSizes(mp2);
    for (size_t at = 0, i = 0; i < mp2Frames.size(); at += mp2Frames[i++])
        jointStereo[at + 3] = static_cast<char>((jointStereo[at + 3] & 0x0F) | 0x70);
    // Noise, on which an AAC encoder spends many bits: MPEG frame headers turn
    // up here and there in them.
    const std::string aac = encoded("anoisesrc=d=5:a=0.3:seed=1", {"-c:a", "aac", "-f", "adts"});
    // 116 free-format MPEG-1 Layer III frames at 8 kbit/s (26 and 27 bytes) of a
    // 3 s mono tone: `lame --freeformat -b 8 --resample 44.1 -m m`.
    const std::string freeFormat8k = readFile(ORV_FREE_FORMAT_MP3);
    for (const std::string* bytes : {&song, &untaggedSong, &clip, &stereo44, &mono22, &stereo48, &mp2, &aac, &freeFormat8k})
        ASSERT_FALSE(bytes->empty());
    ASSERT_EQ(blipFrames.size(), 3u);
    ASSERT_FALSE(mp2Frames.empty());
    const size_t songFrames = decodedFrames(song), blipSound = decodedFrames(blip);
    ASSERT_GT(songFrames, 19u * DEVICE_RATE);
    ASSERT_GT(blipSound, 0u) << "three frames (a LAME tag frame and two of sound) play";
    const double oneMp3Frame = 1152.0 * DEVICE_RATE / 44100;
    const double twoMp3Frames = 2 * oneMp3Frame;
    std::string tinyFreeFormatFrames;  // 5-byte free-format Layer I frames: 77 samples a byte
    for (int i = 0; i < 20000; ++i) tinyFreeFormatFrames += "\xFF\xFF\x09\xB6\xCF";
    // Two fake ID3v2 headers (size bytes are 7-bit): one that would claim
    // 256 MB, one that would claim the first 2 KB of a song.
    const std::string fakeTag256M("ID3\x04\0\0\xFF\xFF\xFF\xFF", 10), fakeTag2K("ID3\x04\0\0\0\0\x0F\xFF", 10);

    const size_t refused = 0;
    const FileCase cases[] = {
        // Damage.
        {"4 KiB of zeros in a song.mp3", withJunkAt(song, song.size() * 3 / 10, std::string(4096, '\0')), songFrames,
         twoMp3Frames},
        {"64 KiB of zeros in a song.mp3", withJunkAt(song, song.size() * 3 / 10, std::string(65536, '\0')),
         songFrames, twoMp3Frames},
        {"600 KB of zeros in a song.mp3", withJunkAt(song, song.size() / 2, std::string(600000, '\0')), songFrames,
         twoMp3Frames},
        {"300 KB of random bytes in a song.mp3", withJunkAt(song, song.size() / 2, junkBytes(300000, 7)), songFrames,
         twoMp3Frames},
        {"800 KB of random bytes in a song.mp3", withJunkAt(song, song.size() * 3 / 10, junkBytes(800000, 8)),
         songFrames, twoMp3Frames},
        {"300 KB of random bytes after a song.mp3", song + junkBytes(300000, 9), songFrames, twoMp3Frames},
        {"64 KiB of random bytes before a song.mp3", junkBytes(65536, 5) + song, songFrames, 0},
        {"40 KB of zeros before a 2 s clip.mp3", std::string(40000, '\0') + clip, decodedFrames(clip), 0},
        // Joins.
        {"44.1 kHz stereo then 22.05 kHz mono.mp3", stereo44 + mono22,
         decodedFrames(stereo44) + decodedFrames(mono22), oneMp3Frame / 2},
        {"48 kHz then 44.1 kHz.mp3", stereo48 + stereo44, decodedFrames(stereo48) + decodedFrames(stereo44),
         oneMp3Frame / 2},
        // Tags between the songs are as if they were not there (the second
        // song's LAME tag frame then decodes to a frame of silence, and its
        // encoder delay and padding stay, as mpg123 and ffmpeg play it).
        {"two songs joined, a 3 MB cover in the second's tags.mp3", song + coverTag(picture(3 << 20)) + song,
         decodedFrames(song + untaggedSong), 0},
        // Tags.
        {"a 3 MB cover picture in front.mp3", coverTag(picture(3 << 20)) + song, songFrames, 0},
        {"a 3 MB cover picture behind.mp3", song + apeCoverAndId3v1Tags(picture(3 << 20)), songFrames, 0},
        // Tags that are told only from the end of the file.
        {"APE without a header, Lyrics3 and ID3v1 tags behind a song.mp3",
         song + apeTag("Title", "A song", false) + lyrics3Tag("A line") + id3v1Tag(), songFrames, 0},
        // The second tag holds 5 s of MPEG frames (as a preview may).
        {"two ID3 tags before a song.mp3",
         id3Tag(100) + tagOfOneFrame("PRIV", std::string("preview\0", 8) + stereo44) + song, songFrames, 0},
        {"a fake ID3 header before a song.mp3", fakeTag2K + song, songFrames, 0},
        {"a fake ID3 header before AAC.mp3", fakeTag256M + aac, refused, 0},
        // Short and low-rate files.
        {"a LAME tag frame and one frame.mp3", blip.substr(0, blipFrames[0] + blipFrames[1]), blipSound, 0},
        {"free format at 8 kbps.mp3", freeFormat8k, size_t(116 * 1152.0 * DEVICE_RATE / 44100), 2},
        {"joint stereo beyond the coded sub-bands.mp3", jointStereo, decodedFrames(mp2), 0},
        // No MPEG audio.
        {"AAC named.mp3", aac, refused, 0},
        {"20 MB of random bytes.mp3", junkBytes(20 << 20, 6), refused, 0},
        {"tiny free-format frames.mp3", tinyFreeFormatFrames, refused, 0},
        // 0.1 s of sound in 1.17 MB; 58 minutes in 4.64 MB.
        {"free-format Layer I in MPEG-2.5.mp3", repeated("\xFF\xE7\x09\xC0" + std::string(12, 'U'), 73000), refused,
         0},
        {"free-format Layer I at 10.7 kbps.mp3", repeated("\xFF\xFF\x09\xB6\xCF" + std::string(11, 'U'), 290000),
         refused, 0},
        {"Layer II in MPEG-2.5.mp3", repeated("\xFF\xE5\x18\xC0" + std::string(140, 'U'), 100), refused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = tmp / c.name;
        writeTextFile(path, c.bytes);
        ASSERT_EQ(fs::file_size(path), c.bytes.size());
        // Joined files are counted frame by frame, up to a sample over in each:
        // less than an MP3 frame in all. They decode to their parts' length
        // within half a frame: the frame before a change of rate plays.
        const std::vector<float> samples =
            expectDecoded(path, DEVICE_RATE, c.frames, c.tolerance, 2 * size_t(oneMp3Frame));
        float peak = 0.0f;
        for (float v : samples) peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, 1.0f);
        // A file to be refused that decoded is not loaded: its analysis could
        // take as long as an hour of sound.
        if (c.frames == refused && !samples.empty()) continue;
        expectLoadedOrRefused(path, DEVICE_RATE, c.frames == refused);
    }
}

// One broken sample (not a number, infinite, or absurdly large) in a click
// track leaves its analysis as it was: tempo, beats, finite descriptors and
// energy curve.
TEST(HostileFiles, BrokenSamplesDoNotSpoilTheAnalysis) {
    TempFolder tmp;
    const std::vector<float> clean = clickTrack();
    const size_t middle = clean.size() / 2 + 100;  // between two clicks
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float sample;
    } cases[] = {
        {"clean", clean[middle]},
        {"nan", std::numeric_limits<float>::quiet_NaN()},
        {"plus inf", inf},
        {"3e19", 3e19f},
    };

    std::shared_ptr<Track> reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples = clean;
        samples[middle] = c.sample;
        const fs::path path = tmp / ("clicks " + std::to_string(&c - cases) + ".wav");
        writeTextFile(path, floatWav(44100, samples));
        testing::internal::CaptureStdout();
        auto track = loadTrack(path.string(), DEVICE_RATE);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(track);
        EXPECT_EQ(out.find("nan"), std::string::npos) << out;  // the summary line's values

        float peak = 0.0f;  // stays NaN once a sample is
        for (float v : track->samples) peak = std::isfinite(v) ? std::max(peak, std::fabs(v)) : NAN;
        EXPECT_LE(peak, 4.5f);  // limited to 4, plus the resampler's ringing
        const SongAnalysis& a = track->analysis;
        EXPECT_TRUE(allFinite(a));
        EXPECT_EQ(a.energy.size(), a.frames.size());
        if (!reference) {
            reference = track;
            EXPECT_NEAR(a.traits.bpm, 100.0f, 1.0f);
            EXPECT_GE(a.beats.size(), 18u);
            continue;
        }
        const SongAnalysis& r = reference->analysis;
        EXPECT_NEAR(a.traits.bpm, r.traits.bpm, 1.0f);
        EXPECT_NEAR(double(a.beats.size()), double(r.beats.size()), 2.0);
        for (auto [mine, expected] : {std::pair{a.traits.bass, r.traits.bass}, {a.traits.air, r.traits.air},
                                      {a.traits.dyn, r.traits.dyn}, {a.traits.bright, r.traits.bright}})
            EXPECT_NEAR(mine, expected, 0.1f);
    }
}

// Tab, newline and escape in a file name reach the log as '?'.
TEST(HostileFiles, ControlCharactersInNamesNeverReachTheTerminal) {
    TempFolder tmp;
    const fs::path path = tmp / "a\tb\nc\x1b[2Jd.wav";
    writeTextFile(path, toneWav(DEVICE_RATE, DEVICE_RATE / 2));
    testing::internal::CaptureStdout();
    auto track = loadTrack(path.string(), DEVICE_RATE);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->title, "a\tb\nc\x1b[2Jd");
    EXPECT_EQ(out.rfind("[library] a?b?c?[2Jd  (decode ", 0), 0u) << out;
}

// A song lasts an hour at most (a WAV file one frame longer is refused above):
// a 59-minute one loads whole, its samples sized once, and a longer one is
// refused with the usual line even where only its content tells its length (a
// FLAC file without a total is counted). Low rates keep an hour of samples
// small: decoded at 2000 Hz through the resampler, and loaded at the 1000 Hz
// floor, where the analysis has too few samples per second to run.
TEST(HostileFiles, AnHourIsTheLongestSong) {
    TempFolder tmp;
    constexpr uint32_t DECODE_RATE = 2000;
    constexpr uint32_t LOAD_RATE = 1000;
    const size_t refused = 0;
    const struct {
        const char* name;
        std::string bytes;
        size_t seconds;  // 0: refused
    } cases[] = {
        {"59 minutes.wav", toneWav(1000, 59 * 60 * 1000), 59 * 60},
        {"61 minutes, no length.flac", withFlacTotal(toneFlac(tmp.path(), 61 * 60 * 1000), 0), refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const fs::path path = tmp / c.name;
        writeTextFile(path, c.bytes);

        expectDecoded(path, DECODE_RATE, c.seconds * DECODE_RATE, 1.0);
        auto track = expectLoadedOrRefused(path, LOAD_RATE, c.seconds == refused);
        if (track) {
            EXPECT_EQ(track->samples.size(), 2 * c.seconds * LOAD_RATE);
        }
    }
}

// Under a memory limit a long song is a failed load with its line, whichever
// step runs out: no memory for the decoded samples is an undecodable file, none
// for the mono mix a failed load. Nothing throws and the program goes on.
TEST(HostileFilesDeathTest, RunningOutOfMemoryIsAFailedLoad) {
#ifdef ORV_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in an address-space limit";
#endif
    TempFolder tmp;
    const fs::path path = tmp / "59 minutes.wav";
    writeTextFile(path, toneWav(1000, 59 * 60 * 1000));
    // At 8000 Hz the song decodes to 227 MB of stereo samples, then mixes to 113 MB more.
    constexpr uint32_t RATE = 8000;
    const struct {
        const char* step;
        size_t spareMB;
        const char* line;
    } cases[] = {
        {"decoding", 64, "\\[library\\] cannot decode .*59 minutes\\.wav"},
        {"mixing", 300, "\\[library\\] could not load 59 minutes: std::bad_alloc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EXIT(
            {
                limitAddressSpace(c.spareMB << 20);
                std::_Exit(loadTrack(path.string(), RATE) ? 1 : 0);
            },
            testing::ExitedWithCode(0), c.line);
    }
}

// What a demuxer keeps of an MP3 once it knows the stream: a stray byte or
// zeros between frames cost no frame, the last frame before bytes that are no
// tag plays, a tag whose size or items do not check out (a lying APE
// footer, one whose items do not parse, a tag header in junk, an ID3v2 size
// past the end of the file) cuts nothing off, songs joined at two rates play
// whole, each at its own pitch and as clean as a song, and a frame
// too small for its side information is junk that the song goes on behind.
// Each file plays within one MP3 frame of what ffmpeg plays (or, where ffmpeg
// trusts a lying tag size or takes the encoder delay off a file of two
// frames and plays nothing, of the song), nothing above full scale. AAC
// noise, in which free-format headers that chain turn up, is no MP3;
// free-format files from lame and Layer II from twolame still play, and so
// do a free-format file whose first frame is padded and one followed by four
// times its size of zeros or junk.
TEST(HostileFiles, WhatADemuxerKeeps) {
    const std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not on PATH: no MP3 files to make";
    TempFolder tmp;
    auto encoded = [&](const std::string& source, const std::vector<std::string>& options) {
        return encodedSound(ffmpeg, tmp, source, options);
    };
    // `seconds` of a 440 Hz stereo tone at `rate` from lame, with its LAME tag.
    auto tone = [&](const std::string& seconds, int rate, std::vector<std::string> options) {
        options.insert(options.begin(), {"-ac", "2", "-c:a", "libmp3lame"});
        return encoded("sine=f=440:d=" + seconds + ":r=" + std::to_string(rate), options);
    };
    // Frames ffmpeg decodes `bytes` to at the device rate.
    auto ffmpegFrames = [&](const std::string& bytes) -> size_t {
        const fs::path in = tmp / "reference.mp3", out = tmp / "reference.wav";
        writeTextFile(in, bytes);
        if (!runFfmpeg(ffmpeg, {"-i", in.string(), "-ar", std::to_string(DEVICE_RATE), "-ac", "2", out.string()}))
            return 0;
        SF_INFO info{};
        SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
        if (!file) return 0;
        sf_close(file);
        return size_t(info.frames);
    };
    const std::string song = tone("20", 44100, {"-b:a", "64k"});
    const std::string untaggedSong = tone("20", 44100, {"-b:a", "64k", "-id3v2_version", "0"});
    const std::vector<std::string> noId3 = {"-id3v2_version", "0"};
    const std::string at44 = tone("5", 44100, noId3), at48 = tone("5", 48000, noId3), at32 = tone("5", 32000, noId3),
                      at24 = tone("5", 24000, noId3);
    const std::string blip = tone("0.001", 44100, noId3);
    const std::vector<size_t> frames = mpeg1FrameSizes(untaggedSong), blipFrames = mpeg1FrameSizes(blip);
    const std::string freeFormat8k = readFile(ORV_FREE_FORMAT_MP3);
    for (const std::string* bytes : {&song, &at44, &at48, &at32, &at24, &freeFormat8k}) ASSERT_FALSE(bytes->empty());
    ASSERT_GT(frames.size(), 700u);
    ASSERT_EQ(blipFrames.size(), 3u);
    const size_t songFrames = ffmpegFrames(song);
    ASSERT_GT(songFrames, 19u * DEVICE_RATE);
    const double oneMp3Frame = 1152.0 * DEVICE_RATE / 44100;
    // A LAME tag frame and one frame of sound, and what they play alone.
    const std::string twoFrames = blip.substr(0, blipFrames[0] + blipFrames[1]);
    std::vector<float> twoFramesPlay;
    writeTextFile(tmp / "two frames.mp3", twoFrames);
    ASSERT_TRUE(decodeAudioFile((tmp / "two frames.mp3").string(), DEVICE_RATE, twoFramesPlay));

    // A stray zero byte after every `n`th frame of the song.
    auto strayBytes = [&](size_t n) {
        std::string bytes;
        for (size_t i = 0, at = 0; i < frames.size(); at += frames[i++]) {
            bytes += untaggedSong.substr(at, frames[i]);
            if (i > 0 && i % n == 0) bytes += '\0';
        }
        return bytes;
    };
    size_t middle = 0;  // a frame boundary near the middle of the song
    for (size_t i = 0; i < frames.size() / 2; ++i) middle += frames[i];
    // An APE footer (no header) behind one item, whose size counts 100 000
    // bytes more than the tag.
    std::string lyingApe = apeTag("Title", "A song", false);
    const size_t footer = lyingApe.size() - 32;
    const uint32_t lyingSize = uint32_t(lyingApe.size() + 100000);
    for (int i = 0; i < 4; ++i) lyingApe[footer + 12 + i] = static_cast<char>(lyingSize >> (8 * i));
    // APE footers (no header) whose items do not parse: a count of 3 for one
    // item, a key of one letter, a key that is not ASCII.
    std::string wrongCount = apeTag("Title", "A song", false);
    wrongCount[wrongCount.size() - 32 + 16] = 3;
    const std::string oneLetterKey = apeTag("T", "A song", false), latinKey = apeTag("Ti\xE9tle", "A song", false);
    // 500 random bytes that hold an ID3v2 header claiming 100 000 bytes.
    std::string junkWithTag = junkBytes(500, 11);
    junkWithTag.replace(200, 10, std::string("ID3\x04\0\0\x00\x06\x0D\x20", 10));
    const std::string tagPastTheEnd("ID3\x04\0\0\x7F\x7F\x7F\x7F", 10);
    // 40 free-format MPEG-1 Layer III stereo frames at 48 kHz of 30 bytes: too
    // small for their side information.
    std::string tooSmall;
    for (uint32_t i = 0; i < 40; ++i) tooSmall += std::string("\xFF\xFB\x04\x00", 4) + junkBytes(26, 20 + i);
    // The free-format file from its first padded frame on (26 bytes, 27 padded).
    auto freeFormatFrameAt = [&](size_t at) { return 26 + ((freeFormat8k[at + 2] >> 1) & 1); };
    size_t padded = 0, paddedOn = 0;
    while (padded + 4 < freeFormat8k.size() && freeFormatFrameAt(padded) == 26) padded += 26;
    for (size_t at = padded; at + 4 <= freeFormat8k.size(); at += freeFormatFrameAt(at)) ++paddedOn;
    ASSERT_GT(paddedOn, 100u);

    // As long as ffmpeg plays it: within half an MP3 frame where no frame is
    // lost or other bytes stand between frames (a frame lost shows), else
    // within one (a frame is lost to junk, or converted from another rate).
    constexpr size_t FFMPEG = size_t(-1);
    const double half = oneMp3Frame / 2, one = oneMp3Frame;
    const size_t refused = 0;
    std::vector<FileCase> cases = {
        {"a lying APE footer.mp3", song + lyingApe, FFMPEG, half},
        {"an APE footer counting 3 items of 1.mp3", song + wrongCount, FFMPEG, half},
        {"an APE footer with a one-letter key.mp3", song + oneLetterKey, FFMPEG, half},
        {"an APE footer with a key not in ASCII.mp3", song + latinKey, FFMPEG, half},
        {"a tag header in junk between songs.mp3", song + junkWithTag + untaggedSong, FFMPEG, one},
        {"a stray byte after every 2nd frame.mp3", strayBytes(2), FFMPEG, half},
        {"a stray byte after every 3rd frame.mp3", strayBytes(3), FFMPEG, half},
        {"a stray byte after every 8th frame.mp3", strayBytes(8), FFMPEG, half},
        {"a song and a zero byte.mp3", song + std::string(1, '\0'), FFMPEG, half},
        {"a song and 4 KB of zeros.mp3", song + std::string(4096, '\0'), FFMPEG, half},
        {"417 zeros between two frames.mp3", withJunkAt(untaggedSong, middle, std::string(417, '\0')), FFMPEG, half},
        {"44.1 kHz then 48 kHz.mp3", at44 + at48, FFMPEG, one},
        {"32 kHz then 44.1 kHz.mp3", at32 + at44, FFMPEG, one},
        {"44.1 kHz then 24 kHz.mp3", at44 + at24, FFMPEG, one},
        // The blind spots of the frame walker's tests.
        {"frames too small for their side information in a song.mp3", withJunkAt(untaggedSong, middle, tooSmall),
         FFMPEG, one},
        {"a LAME tag frame and one frame, then an ID3 tag.mp3", twoFrames + id3Tag(100), twoFramesPlay.size() / 2, 0},
        {"free format from a padded frame on.mp3", freeFormat8k.substr(padded),
         size_t(paddedOn * 1152.0 * DEVICE_RATE / 44100), 2},
        // A free-format song is one whatever follows it (the last frame
        // before junk does not play).
        {"free format and 4 times its size of zeros.mp3", freeFormat8k + std::string(4 * freeFormat8k.size(), '\0'),
         size_t(116 * 1152.0 * DEVICE_RATE / 44100), 2},
        {"free format and 4 times its size of junk.mp3", freeFormat8k + junkBytes(4 * freeFormat8k.size(), 13),
         size_t(115 * 1152.0 * DEVICE_RATE / 44100), 2},
        // ffmpeg and mpg123 trust the size and play nothing of the song.
        {"an ID3 header past the end before a song.mp3", tagPastTheEnd + song, songFrames, half},
        {"an ID3 header past the end between two songs.mp3", song + tagPastTheEnd + untaggedSong, FFMPEG, one},
    };
    // Noise in AAC: free-format Layer II headers that chain turn up in its
    // frames here and there (three 191-byte frames in seed 8's).
    for (uint32_t seed = 1; seed <= 30; ++seed)
        cases.push_back({"AAC noise.mp3",
                         encoded("anoisesrc=d=5:a=0.3:seed=" + std::to_string(seed),
                                 {"-c:a", "aac", "-aac_coder", "fast", "-f", "adts"}),
                         refused, 0});
    // lame's free format at its lowest and highest bit rates, twolame's Layer II.
    const std::string lame = findOnPath("lame"), twolame = findOnPath("twolame");
    const fs::path wav = tmp / "tone.wav";
    writeTextFile(wav, toneWav(44100, 3 * 44100));
    for (const char* options : {"-b 8 --resample 44.1 -m m", "-b 640"}) {
        const fs::path mp3 = tmp / "free.mp3";
        if (!lame.empty() && runQuiet(shellQuote(lame) + " --quiet --freeformat " + options + " " +
                                      shellQuote(wav.string()) + " " + shellQuote(mp3.string())) == 0)
            cases.push_back({"lame free format.mp3", readFile(mp3), 3 * DEVICE_RATE, 3 * oneMp3Frame});
    }
    const fs::path mp2 = tmp / "tone.mp2";
    if (!twolame.empty() &&
        runQuiet(shellQuote(twolame) + " --quiet " + shellQuote(wav.string()) + " " + shellQuote(mp2.string())) == 0)
        cases.push_back({"twolame Layer II.mp3", readFile(mp2), 3 * DEVICE_RATE, 2 * oneMp3Frame});

    for (FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        if (c.frames == FFMPEG) {
            c.frames = ffmpegFrames(c.bytes);
            ASSERT_GT(c.frames, 0u);
        }
        const fs::path path = tmp / c.name;
        writeTextFile(path, c.bytes);
        // Files joined at two rates are sized from their frames, counted
        // whole: up to a frame more than decodes.
        const std::vector<float> samples =
            expectDecoded(path, DEVICE_RATE, c.frames, c.tolerance, 2 * size_t(oneMp3Frame));
        float peak = 0.0f;
        for (float v : samples) peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, 1.0f);
        expectLoadedOrRefused(path, DEVICE_RATE, c.frames == refused);
    }

    // Songs joined at two rates play each part as mpg123 plays it (within
    // 0.01 s), converted from its own rate as any song: no image of its tone
    // above -80 dB under it. First parts in MPEG-2 and 2.5 (whose frames are
    // shorter than a LAME tag's encoder delay) with and without the tag.
    const std::string mpg123 = findOnPath("mpg123");
    if (mpg123.empty()) GTEST_SKIP() << "mpg123 is not on PATH: the joins at two rates are left out";
    // Frames mpg123 decodes `bytes` to, each part at its own rate.
    auto mpg123Frames = [&](const std::string& bytes) -> size_t {
        const fs::path in = tmp / "reference.mp3", out = tmp / "reference.raw";
        writeTextFile(in, bytes);
        // Through a pipe: an output file it starts again at a change of rate.
        if (runQuiet(shellQuote(mpg123) + " -q --stereo -s " + shellQuote(in.string()) + " | cat >" +
                     shellQuote(out.string())) != 0)
            return 0;
        return size_t(fs::file_size(out) / 4);  // 16-bit stereo
    };
    constexpr int FIRST_HZ = 440, SECOND_HZ = 660;
    // 2 s of a stereo tone at `rate`, with its LAME tag or without.
    std::map<std::tuple<int, int, bool>, std::string> parts;
    auto part = [&](int hz, int rate, bool lameTag) -> const std::string& {
        std::string& bytes = parts[{hz, rate, lameTag}];
        if (bytes.empty()) {
            std::vector<std::string> options = {"-ac", "2", "-c:a", "libmp3lame", "-id3v2_version", "0"};
            if (!lameTag) options.insert(options.end(), {"-write_xing", "0"});
            bytes = encoded("sine=f=" + std::to_string(hz) + ":d=2:r=" + std::to_string(rate), options);
        }
        return bytes;
    };
    struct Join {
        int firstRate;
        bool lameTag;
        int secondRate;
    };
    std::vector<Join> joins;
    for (int firstRate : {8000, 11025, 16000, 22050, 24000})
        for (bool lameTag : {true, false})
            for (int secondRate : {32000, 44100, 48000}) joins.push_back({firstRate, lameTag, secondRate});
    for (int secondRate : {8000, 11025, 22050, 32000}) joins.push_back({44100, true, secondRate});
    std::map<const std::string*, size_t> firstPartFrames;
    for (const Join& j : joins) {
        SCOPED_TRACE(std::to_string(j.firstRate) + (j.lameTag ? " Hz with a LAME tag, then " : " Hz, then ") +
                     std::to_string(j.secondRate) + " Hz");
        const std::string& first = part(FIRST_HZ, j.firstRate, j.lameTag);
        const std::string& second = part(SECOND_HZ, j.secondRate, true);
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        size_t& firstFrames = firstPartFrames[&first];
        if (!firstFrames) firstFrames = mpg123Frames(first);
        const size_t allFrames = mpg123Frames(first + second);
        ASSERT_GT(firstFrames, 0u);
        ASSERT_GT(allFrames, firstFrames);
        const double firstSeconds = double(firstFrames) / j.firstRate;
        const fs::path path = tmp / "joined.mp3";
        writeTextFile(path, first + second);
        std::vector<float> samples;
        ASSERT_TRUE(decodeAudioFile(path.string(), DEVICE_RATE, samples));
        EXPECT_NEAR(double(samples.size() / 2) / DEVICE_RATE, firstSeconds + double(allFrames - firstFrames) / j.secondRate,
                    0.01);
        EXPECT_LT(worstImage(samples, 0.5, FIRST_HZ, j.firstRate, j.firstRate), -80.0);
        EXPECT_LT(worstImage(samples, firstSeconds + 0.5, SECOND_HZ, j.secondRate, j.firstRate), -80.0);
    }
}

// Sets `count` bits of `bytes`, counted from the most significant bit of the
// byte at `at`, to `value`.
void setBits(std::string& bytes, size_t at, size_t bit, int count, unsigned value) {
    for (int i = 0; i < count; ++i, ++bit) {
        char& byte = bytes[at + bit / 8];
        const unsigned mask = 0x80u >> (bit % 8);
        byte = static_cast<char>((value >> (count - 1 - i)) & 1 ? byte | mask : byte & ~mask);
    }
}

// Damage that costs a demuxer no frame but the one it is in, and frames a
// demuxer must not refuse, each against what mpg123 plays: a frame that the
// next header follows exactly plays whatever is wrong with the frame after it
// (its side information damaged or written as no encoder writes it, bytes put
// into it, the file cut in it), which costs itself at most; songs whose frames
// carry the reserved emphasis (which does not change how a frame decodes) and
// dense encodes of loud noise (288 pairs of big values, the most allowed) play
// whole.
TEST(HostileFiles, DamageCostsAtMostItsOwnFrame) {
    const std::string lame = findOnPath("lame"), mpg123 = findOnPath("mpg123");
    if (lame.empty() || mpg123.empty()) GTEST_SKIP() << "lame or mpg123 is not on PATH: no files to compare";
    TempFolder tmp;
    constexpr int RATE = 44100;
    // 10 s at 44.1 kHz in stereo: a 440 Hz tone, and white noise at full scale.
    std::vector<float> tone(2 * 10 * RATE), noise(tone.size());
    std::mt19937 random(54);
    std::uniform_real_distribution<float> fullScale(-1.0f, 1.0f);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i / 2) / RATE));
        noise[i] = fullScale(random);
    }
    ASSERT_TRUE(writeSoundFile(tmp / "tone.wav", tone, 2, RATE, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE(writeSoundFile(tmp / "noise.wav", noise, 2, RATE, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    auto encode = [&](const std::string& wav, const std::string& options) {
        const fs::path mp3 = tmp / "encoded.mp3";
        return runQuiet(shellQuote(lame) + " --quiet " + options + " " + shellQuote((tmp / wav).string()) + " " +
                        shellQuote(mp3.string())) == 0
                   ? readFile(mp3)
                   : std::string();
    };
    // Seconds mpg123 plays of `bytes`.
    auto mpg123Seconds = [&](const std::string& bytes) {
        const fs::path in = tmp / "reference.mp3", out = tmp / "reference.raw";
        writeTextFile(in, bytes);
        if (runQuiet(shellQuote(mpg123) + " -q --stereo -s " + shellQuote(in.string()) + " >" +
                     shellQuote(out.string())) != 0)
            return 0.0;
        return double(fs::file_size(out) / 4) / RATE;  // 16-bit stereo
    };
    const std::string cbr = encode("tone.wav", "-b 128"), vbr = encode("tone.wav", "-V2");
    const std::vector<size_t> frames = mpeg1FrameSizes(cbr), vbrFrames = mpeg1FrameSizes(vbr);
    ASSERT_GT(frames.size(), 300u);
    ASSERT_GT(vbrFrames.size(), 300u);
    auto frameStart = [](const std::vector<size_t>& sizes, size_t index) {
        size_t at = 0;
        for (size_t i = 0; i < index; ++i) at += sizes[i];
        return at;
    };
    // Every frame's emphasis set to the reserved value 2.
    auto reservedEmphasis = [&](std::string bytes, const std::vector<size_t>& sizes) {
        for (size_t i = 0, at = 0; i < sizes.size(); at += sizes[i++]) bytes[at + 3] = char((bytes[at + 3] & 0xFC) | 2);
        return bytes;
    };
    // The side information of frame 100 (MPEG-1 stereo without a check word:
    // 4 header bytes, 20 bits, then 59 bits for each granule and channel),
    // changed by `change` at its first bit.
    const size_t damaged = frameStart(frames, 100);
    auto withSideInfo = [&](const std::function<void(std::string&, size_t)>& change) {
        std::string bytes = cbr;
        change(bytes, damaged + 4);
        return bytes;
    };
    std::string flipped7 = cbr, flipped9 = cbr;
    for (size_t k : {7, 8}) flipped7[damaged + k] = char(~flipped7[damaged + k]);
    for (size_t k : {9, 10}) flipped9[damaged + k] = char(~flipped9[damaged + k]);

    // As long as mpg123 plays it (within half an MP3 frame), or within one
    // frame where a damaged frame is lost.
    const double frame = 1152.0 / RATE, asLong = frame / 2, withinOne = frame;
    struct Row {
        std::string name;
        std::string bytes;
        double tolerance;
    };
    std::vector<Row> rows = {
        {"emphasis 2 in every frame, CBR", reservedEmphasis(cbr, frames), asLong},
        {"emphasis 2 in every frame, VBR", reservedEmphasis(vbr, vbrFrames), asLong},
        {"lame -V0 of loud noise", encode("noise.wav", "-V0"), asLong},
        {"lame -b 320 of loud noise", encode("noise.wav", "-b 320"), asLong},
        {"2 bytes flipped at bytes 7 and 8 of a frame", flipped7, withinOne},
        {"2 bytes flipped at bytes 9 and 10 of a frame", flipped9, withinOne},
        {"2 bytes put in at byte 7 of a frame", withJunkAt(cbr, damaged + 7, "\x55\xAA"), withinOne},
        {"big values over 288",
         withSideInfo([](std::string& b, size_t at) { setBits(b, at, 20 + 12, 9, 511); }), withinOne},
        {"window switching to block type 0",
         withSideInfo([](std::string& b, size_t at) { setBits(b, at, 20 + 33, 3, 4); }), withinOne},
        {"more main data than the frame and the reservoir hold", withSideInfo([](std::string& b, size_t at) {
             for (size_t granule = 0; granule < 4; ++granule) setBits(b, at, 20 + 59 * granule, 12, 4095);
         }),
         withinOne},
    };
    const size_t last = frameStart(frames, frames.size() - 1);
    for (size_t cut : {1, 2, 3, 4, 6, 12, 20, 28, 35, 36, 100})
        rows.push_back({"cut " + std::to_string(cut) + " bytes into the last frame", cbr.substr(0, last + cut), asLong});
    const size_t lastVbr = frameStart(vbrFrames, vbrFrames.size() - 1);
    for (size_t cut : {2, 20})
        rows.push_back({"VBR cut " + std::to_string(cut) + " bytes into the last frame", vbr.substr(0, lastVbr + cut),
                        asLong});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.bytes.empty());
        const double expected = mpg123Seconds(row.bytes);
        ASSERT_GT(expected, 9.5);
        const fs::path path = tmp / "damaged.mp3";
        writeTextFile(path, row.bytes);
        std::vector<float> samples;
        EXPECT_TRUE(decodeAudioFile(path.string(), DEVICE_RATE, samples));
        EXPECT_NEAR(double(samples.size() / 2) / DEVICE_RATE, expected, row.tolerance);
    }
}

// Binaries named .mp3 never play as noise. The system's largest shared
// libraries (one of each size), whose machine code and tables hold many byte
// runs that read as frame headers, are refused or play nothing above full
// scale; a song with 12 MB of one of the largest appended plays as the song
// alone (but for the frame in front of the junk). And a false start in junk
// opens no door: four frames of a stream (random bodies, as a false start
// has), then a thousand pairs of its frames, each behind a few hundred other
// bytes, play no more than the four.
TEST(HostileFiles, BinariesNeverPlayAsNoise) {
    const fs::path folder = "/usr/lib/x86_64-linux-gnu";
    constexpr size_t LIBRARIES = 40, APPENDED = 10, APPENDED_BYTES = 12 << 20;
    std::vector<std::pair<uintmax_t, fs::path>> libraries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), last;
         !error && it != last; it.increment(error))
        if (!it->is_symlink(error) && it->is_regular_file(error) && it->path().filename().string().find(".so") != std::string::npos)
            libraries.emplace_back(it->file_size(error), it->path());
    std::sort(libraries.begin(), libraries.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    libraries.erase(std::unique(libraries.begin(), libraries.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    libraries.end());
    if (libraries.size() < APPENDED) GTEST_SKIP() << "fewer than " << APPENDED << " shared libraries in " << folder;
    libraries.resize(std::min(libraries.size(), LIBRARIES));
    auto peakOf = [](const std::vector<float>& samples) {
        float peak = 0.0f;
        for (float v : samples) peak = std::max(peak, std::fabs(v));
        return peak;
    };
    for (const auto& [size, path] : libraries) {
        SCOPED_TRACE(path.string());
        std::vector<float> samples;
        EXPECT_NO_THROW(decodeAudioFile(path.string(), DEVICE_RATE, samples));
        EXPECT_LE(peakOf(samples), 1.0f);
    }

    TempFolder tmp;
    const std::string song = encodedTone(tmp.path(), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "song.mp3", 6);
    ASSERT_FALSE(song.empty());
    std::vector<float> alone;
    ASSERT_TRUE(decodeAudioFile((tmp / "song.mp3").string(), DEVICE_RATE, alone));
    const double oneMp3Frame = 1152.0 * DEVICE_RATE / 44100;
    for (size_t i = 0; i < APPENDED; ++i) {
        const fs::path& library = libraries[i].second;
        SCOPED_TRACE("a song, then 12 MB of " + library.string());
        std::ifstream in(library, std::ios::binary);
        std::string bytes(APPENDED_BYTES, '\0');
        in.read(bytes.data(), std::streamsize(bytes.size()));
        bytes.resize(size_t(in.gcount()));
        const fs::path path = tmp / "song and library.mp3";
        writeTextFile(path, song + bytes);
        std::vector<float> samples;
        EXPECT_TRUE(decodeAudioFile(path.string(), DEVICE_RATE, samples));
        EXPECT_NEAR(double(samples.size() / 2), double(alone.size() / 2), oneMp3Frame);
        EXPECT_LE(peakOf(samples), 1.0f);
    }

    // MPEG-1 Layer II at 128 kbit/s and 44.1 kHz: 417-byte frames.
    std::mt19937 random(12);
    auto frame = [&] {
        std::string bytes("\xFF\xFD\x80\x00", 4);
        for (int i = 4; i < 417; ++i) bytes += static_cast<char>(random());
        return bytes;
    };
    // Other bytes, none of which starts a frame header or a tag.
    auto otherBytes = [&](size_t count) {
        std::string bytes;
        while (bytes.size() < count)
            if (const char c = static_cast<char>(random()); c != '\xFF' && c != 'I' && c != 'A' && c != 'T') bytes += c;
        return bytes;
    };
    std::string falseStart = frame() + frame() + frame() + frame();
    for (int i = 0; i < 1000; ++i) falseStart += otherBytes(300) + frame() + frame();
    const fs::path path = tmp / "a false start and a thousand pairs.mp3";
    writeTextFile(path, falseStart);
    std::vector<float> samples;
    decodeAudioFile(path.string(), DEVICE_RATE, samples);
    EXPECT_LE(double(samples.size() / 2), 4 * oneMp3Frame);
}

namespace {

// A file read through a stdio stream that counts the bytes read and the seeks.
struct CountedFile {
    std::FILE* file = nullptr;
    size_t bytes = 0;
    size_t seeks = 0;
};

std::FILE* openCounted(CountedFile& counted) {
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* into, size_t count) -> ssize_t {
        CountedFile& c = *static_cast<CountedFile*>(cookie);
        const size_t got = std::fread(into, 1, count, c.file);
        c.bytes += got;
        return std::ferror(c.file) ? -1 : ssize_t(got);
    };
    io.seek = [](void* cookie, off64_t* offset, int whence) {
        CountedFile& c = *static_cast<CountedFile*>(cookie);
        ++c.seeks;
        if (fseeko(c.file, *offset, whence) != 0) return -1;
        *offset = ftello(c.file);
        return 0;
    };
    io.close = [](void* cookie) { return std::fclose(static_cast<CountedFile*>(cookie)->file); };
    return fopencookie(&counted, "r", io);
}

} // namespace

// 64 MB files of frames without end, or of headers inside a tag, cost little
// (within 100 MB), and files of many short runs are read in blocks, not with
// a seek for each run. Refused as longer than an hour, before the decoder
// counts their frames and having read the first hour's worth of them: 64 MB
// of 24-byte MPEG-2 Layer III frames each followed by a zero byte, and a
// stream of such frames, then pairs of them each behind a stray byte. Read
// about once and played: an ID3 header claiming 64 MB of free-format headers
// with a song at their end (the claim runs past the file's end; or, between
// two songs, ends with the file), and two minutes of the frames each followed
// by a zero byte.
TEST(HostileFilesDeathTest, SixtyFourMegabytesOfFramesCostLittle) {
    TempFolder tmp;
    constexpr size_t SIZE = 64 << 20;
    const std::string song = encodedTone(tmp.path(), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "song.mp3", 6);
    ASSERT_FALSE(song.empty());
    std::vector<float> alone;
    ASSERT_TRUE(decodeAudioFile((tmp / "song.mp3").string(), DEVICE_RATE, alone));
    std::mt19937 random(64);
    // 8 kbit/s mono at 24 kHz: 576 samples of silence (side information of
    // no main data), random bytes behind.
    auto frame = [&] {
        std::string bytes = std::string("\xFF\xF3\x14\xC0", 4) + std::string(9, '\0');
        for (int i = 13; i < 24; ++i) bytes += static_cast<char>(random());
        return bytes;
    };
    std::string zeroBehindEach, pairs = frame() + frame() + frame() + frame(), freeFormatHeaders, twoMinutes;
    while (zeroBehindEach.size() < SIZE) zeroBehindEach += frame() + '\0';
    while (pairs.size() < SIZE) pairs += frame() + frame() + static_cast<char>(1 + random() % 255);
    const std::string tagHeader("ID3\x04\0\0\x20\0\0\0", 10);  // 64 MB
    const size_t headerBytes = SIZE - song.size() - 4096;
    while (freeFormatHeaders.size() < headerBytes) freeFormatHeaders += std::string("\xFF\xFB\x00\x00", 4);
    freeFormatHeaders.resize(headerBytes);
    // Between two songs, the claim ends with the file: the headers are
    // looked at for frames once.
    std::string headersToTheEnd;
    while (headersToTheEnd.size() < SIZE - song.size()) headersToTheEnd += std::string("\xFF\xFB\x00\x00", 4);
    headersToTheEnd.resize(SIZE - song.size());
    constexpr size_t TWO_MINUTES = 5000;  // frames
    for (size_t i = 0; i < TWO_MINUTES; ++i) twoMinutes += frame() + '\0';
    const size_t refused = 0;
    const struct {
        const char* name;
        std::string bytes;
        size_t frames;     // at the device rate; 0: refused
        size_t tolerance;  // on the frames
        double readShare;  // of the file's bytes, at most
    } cases[] = {
        {"frames each followed by a zero byte.mp3", zeroBehindEach, refused, 0, 0.125},
        {"frame pairs each behind a stray byte.mp3", pairs, refused, 0, 0.125},
        {"an ID3 header claiming 64 MB of free-format headers.mp3", tagHeader + freeFormatHeaders + song,
         alone.size() / 2, 0, 1.5},
        {"the same between two songs.mp3", song + tagHeader + headersToTheEnd + song, 2 * alone.size() / 2,
         3 * 1152 * DEVICE_RATE / 44100, 1.5},
        // (The decoder's sync takes the first few frames.)
        {"two minutes of frames each followed by a zero byte.mp3", twoMinutes, TWO_MINUTES * 576 * DEVICE_RATE / 24000,
         8 * 576 * DEVICE_RATE / 24000, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = tmp / c.name;
        writeTextFile(path, c.bytes);
        // Found, counted and decoded as the decoder does (refused over an
        // hour and a margin), through a stream that counts.
        CountedFile counted{std::fopen(path.c_str(), "rbe")};
        ASSERT_TRUE(counted.file);
        {
            Mp3File mp3;
            const bool opened = mp3.open(openCounted(counted), 3600 + 10);
            EXPECT_EQ(opened, c.frames != refused);
            if (opened) {
                ASSERT_GT(mp3.scanLength(), 0);
                std::vector<float> block(4096 * size_t(mp3.channels()));
                while (mp3.read(block.data(), 4096) > 0) {
                }
            }
        }
        EXPECT_LE(double(counted.bytes), double(c.bytes.size()) * c.readShare + (1 << 20));
        EXPECT_LE(counted.seeks, c.bytes.size() / (16 << 10) + 16);
#ifndef ORV_SANITIZED
        // Within 100 MB more than the test holds.
        EXPECT_EXIT(
            {
                limitAddressSpace(size_t(100) << 20);
                std::vector<float> samples;
                const bool decoded = decodeAudioFile(path.string(), DEVICE_RATE, samples);
                const size_t frames = samples.size() / 2;
                std::_Exit(decoded == (c.frames != refused) && frames + c.tolerance >= c.frames &&
                                   frames <= c.frames + c.tolerance
                               ? 0
                               : 1);
            },
            testing::ExitedWithCode(0), "");
#endif
    }
}
