#include "music/decoder.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "music/audio_tags.h"
#include "music/mp3_file.h"
#include "system/platform.h"

namespace {

constexpr sf_count_t BLOCK_FRAMES = 4096;

// High quality (20-bit precision, linear phase): a song is converted once per
// load, so the better filter costs little next to the analysis.
constexpr unsigned long RESAMPLE_QUALITY = SOXR_HQ;

// Rates outside this range are no audio anyone plays: a tiny rate in a broken
// header would make a few bytes decode to hours at the device rate.
constexpr int MIN_SAMPLE_RATE = 1000;
constexpr int MAX_SAMPLE_RATE = 1000000;

// Longer files are refused: no game song runs this long, and one hour at the
// device rate is already 1.4 GB of samples at 48 kHz.
constexpr sf_count_t MAX_SECONDS = 3600;

// An MP3 whose frames, counted whole as they are found, hold more sound than
// an hour and this is refused before they are counted exactly.
constexpr double MP3_FOUND_SLACK_SECONDS = 10;

// Output frames reserved beyond the length converted to the output rate: the
// resampler rounds its total to the nearest frame.
constexpr size_t RESAMPLER_SLACK_FRAMES = 16;

// Sample values are limited to this: far above any real master's overs, far
// below what overflows a square in single precision.
constexpr float SAMPLE_LIMIT = 4.0f;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
struct SoxrDeleter {
    void operator()(soxr* resampler) const { soxr_delete(resampler); }
};

bool isAcceptedFormat(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_FLAC:
        return true;
    default:
        return false;
    }
}

bool isPlayableRate(int64_t rate) { return rate >= MIN_SAMPLE_RATE && rate <= MAX_SAMPLE_RATE; }

int64_t maxFramesAt(int rate) { return MAX_SECONDS * rate; }

// What a file's first bytes say it is; its name says nothing.
enum class Container { WavOrFlac, Mpeg };

using FileStream = std::unique_ptr<FILE, int (*)(FILE*)>;

// The file opened anew; the reason a failed open or read fails goes to `problem`.
FileStream openStream(const std::string& path, int& problem) {
    return FileStream(openNotingProblems(path, problem), std::fclose);
}

// WAV (RIFF, RIFX, RF64) and FLAC files start with their tag, perhaps behind
// ID3v2 tags. Anything else is taken for MPEG audio, whose frames are looked
// for wherever they stand, and refused when there are none. (libsndfile also
// takes a file named .mp3 for MPEG audio, and its decoder prints its complaints
// about a damaged one on the terminal.)
Container containerOf(const std::string& path, int& problem) {
    FileStream file = openStream(path, problem);
    if (!file) return Container::Mpeg;
    unsigned char head[4] = {};
    if (fseeko(file.get(), leadingTagBytes(file.get()), SEEK_SET) != 0 ||
        std::fread(head, 1, sizeof head, file.get()) != sizeof head)
        return Container::Mpeg;
    for (const char* tag : {"RIFF", "RIFX", "RF64", "fLaC"})
        if (std::memcmp(head, tag, 4) == 0) return Container::WavOrFlac;
    return Container::Mpeg;
}

// A WAV or FLAC file as libsndfile reads it: from where its content starts, so
// ID3v2 tags in front never reach libsndfile, which steps over one without a
// footer only. The stream is closed last (members go in reverse order).
struct SoundFile {
    FileStream stream{nullptr, std::fclose};
    int64_t start = 0;
    int64_t bytes = 0;
    std::unique_ptr<SNDFILE, SndfileCloser> sound;
};

// libsndfile's reads and seeks, within the content of a SoundFile.
sf_count_t contentBytes(void* data) { return static_cast<SoundFile*>(data)->bytes; }

sf_count_t seekContent(sf_count_t offset, int whence, void* data) {
    SoundFile& file = *static_cast<SoundFile*>(data);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_END ? file.bytes : ftello(file.stream.get()) - file.start;
    if (base < 0 || fseeko(file.stream.get(), file.start + base + offset, SEEK_SET) != 0) return -1;
    return base + offset;
}

sf_count_t readContent(void* into, sf_count_t count, void* data) {
    return static_cast<sf_count_t>(std::fread(into, 1, static_cast<size_t>(count), static_cast<SoundFile*>(data)->stream.get()));
}

sf_count_t writeContent(const void*, sf_count_t, void*) { return 0; }

sf_count_t tellContent(void* data) {
    const SoundFile& file = *static_cast<const SoundFile*>(data);
    return ftello(file.stream.get()) - file.start;
}

// Opens `path` into `file` when it is a WAV or FLAC file with a playable rate;
// false otherwise. `file` stays where it is while libsndfile reads it.
bool openSoundFile(const std::string& path, SoundFile& file, SF_INFO& info, int& problem) {
    info = SF_INFO{};
    file.sound.reset();
    file.stream = openStream(path, problem);
    if (!file.stream) return false;
    FILE* stream = file.stream.get();
    file.start = leadingTagBytes(stream);
    if (fseeko(stream, 0, SEEK_END) != 0) return false;
    file.bytes = ftello(stream) - file.start;
    if (file.bytes < 0 || fseeko(stream, file.start, SEEK_SET) != 0) return false;
    SF_VIRTUAL_IO io = {contentBytes, seekContent, readContent, writeContent, tellContent};
    file.sound.reset(sf_open_virtual(&io, SFM_READ, &info, &file));
    return file.sound && isAcceptedFormat(info.format) && info.channels >= 1 && isPlayableRate(info.samplerate);
}

// Counts the frames that really decode, stopping once there are more than
// `limit`: a claimed length cannot be trusted.
sf_count_t countFrames(SNDFILE* file, int channels, sf_count_t limit) {
    std::vector<float> block(static_cast<size_t>(BLOCK_FRAMES * channels));
    sf_count_t total = 0, got = 0;
    while (total <= limit && (got = sf_readf_float(file, block.data(), BLOCK_FRAMES)) > 0) total += got;
    return total;
}

// A sample that is not finite becomes silence; the others are held within
// +-SAMPLE_LIMIT, so one broken sample cannot spoil the analysis of a song.
void tameSamples(float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const float v = values[i];
        values[i] = std::isfinite(v) ? std::clamp(v, -SAMPLE_LIMIT, SAMPLE_LIMIT) : 0.0f;
    }
}

// Turns `frames` frames of `channels` interleaved channels into stereo, in place
// in `stereo`. Mono goes to both sides unchanged. With more than two channels,
// channel 0 stays the left and channel 1 the right, and every further channel
// (centre, low-frequency, surrounds, ...) is shared equally by both sides; each
// side is then divided by the number of channels it took, so full-scale input
// stays within full scale.
void toStereo(const float* in, int channels, size_t frames, float* stereo) {
    if (channels == 1) {
        for (size_t i = 0; i < frames; ++i) stereo[2 * i] = stereo[2 * i + 1] = in[i];
        return;
    }
    if (channels == 2) {
        for (size_t i = 0; i < 2 * frames; ++i) stereo[i] = in[i];
        return;
    }
    const float scale = 1.0f / static_cast<float>(channels - 1);
    for (size_t i = 0; i < frames; ++i) {
        const float* frame = in + i * channels;
        float shared = 0.0f;
        for (int c = 2; c < channels; ++c) shared += frame[c];
        stereo[2 * i] = (frame[0] + shared) * scale;
        stereo[2 * i + 1] = (frame[1] + shared) * scale;
    }
}

// A decoder's output before it becomes the song's samples: interleaved frames
// of `channels` channels at `rate`, no more than `frames` of them (counted at
// that rate), in `parts` stretches of one rate.
struct DecodedFormat {
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;
    int parts = 1;
};

// The one path from any decoder to the song's samples: reads up to
// `format.frames` frames through `read(block, maxFrames)` (the count read, 0 at
// the end of a part, negative when reading the file failed), then moves on to
// the next part through `nextPart(rate, channels)` (false at the end); tames
// them, makes them stereo and converts each part from its own rate to
// `sampleRate`, as a song of its own, into a vector reserved once from the
// length. False for a length over an hour, a part of a rate or channel count
// outside what a file may have, and a failed read. An allocation failure leaves
// it as std::bad_alloc.
template <typename ReadFrames, typename NextPart>
bool toSongSamples(const DecodedFormat& format, ReadFrames&& read, NextPart&& nextPart, uint32_t sampleRate,
                   std::vector<float>& samples) {
    int channels = format.channels, rate = format.rate;
    const int64_t frames = format.frames;
    if (channels < 1 || !isPlayableRate(rate) || frames < 0 || frames > maxFramesAt(rate)) return false;
    const double ratio = static_cast<double>(sampleRate) / rate;

    // The resampler of the part's rate; none where it is the output rate. Its
    // output block holds one input block's worth at the usual ratios; steep
    // up-sampling goes through it in several pieces.
    std::unique_ptr<soxr, SoxrDeleter> resampler;
    size_t outBlockFrames = 0;
    std::vector<float> converted;
    auto startResampler = [&] {
        resampler.reset();
        if (static_cast<uint32_t>(rate) == sampleRate) return true;
        const double partRatio = static_cast<double>(sampleRate) / rate;
        outBlockFrames = static_cast<size_t>(std::ceil(BLOCK_FRAMES * std::min(partRatio, 4.0))) + 64;
        converted.resize(outBlockFrames * 2);
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(RESAMPLE_QUALITY, 0);
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // no worker threads of its own
        soxr_error_t error = nullptr;
        resampler.reset(soxr_create(rate, sampleRate, 2, &error, &io, &quality, &runtime));
        return !error && resampler;
    };
    if (!startResampler()) return false;

    // The whole output is reserved once, from the length at the output rate, so
    // the vector never grows: growing copies it and holds it twice meanwhile.
    // Appends stop at the reserve, which only the resampler's rounding (in
    // each part) could pass.
    const bool exact = format.parts == 1 && !resampler;
    const size_t outputFrames = exact ? static_cast<size_t>(frames)
                                      : static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio)) +
                                            RESAMPLER_SLACK_FRAMES * static_cast<size_t>(format.parts);
    const size_t outputLimit = 2 * outputFrames;
    samples.reserve(outputLimit);
    auto append = [&](const float* values, size_t count) {
        count = std::min(count, outputLimit - samples.size());
        samples.insert(samples.end(), values, values + count);
    };

    std::vector<float> block(static_cast<size_t>(BLOCK_FRAMES * channels));
    std::vector<float> stereo(static_cast<size_t>(BLOCK_FRAMES * 2));

    // Feeds `count` stereo frames (null: the end, flush) through the resampler
    // and appends everything that comes out.
    auto convert = [&](const float* in, size_t count) {
        for (;;) {
            size_t used = 0, made = 0;
            soxr_process(resampler.get(), in, count, &used, converted.data(), outBlockFrames, &made);
            append(converted.data(), made * 2);
            if (!in) {
                if (made == 0) return;
                continue;
            }
            in += used * 2;
            count -= used;
            // Done when the input is taken and the output did not fill the
            // block; never spin when nothing moves.
            if ((count == 0 && made < outBlockFrames) || (used == 0 && made == 0)) return;
        }
    };

    // The frames decoded so far, counted at the first part's rate.
    double decoded = 0;
    for (;;) {
        const double toFirstRate = static_cast<double>(format.rate) / rate;
        while (decoded < static_cast<double>(frames)) {
            const int64_t left = static_cast<int64_t>(std::ceil((static_cast<double>(frames) - decoded) / toFirstRate));
            const int64_t got = read(block.data(), static_cast<size_t>(std::min<int64_t>(BLOCK_FRAMES, left)));
            if (got < 0) return false;
            if (got == 0) break;
            decoded += static_cast<double>(got) * toFirstRate;
            const size_t count = static_cast<size_t>(got);
            tameSamples(block.data(), count * static_cast<size_t>(channels));
            toStereo(block.data(), channels, count, stereo.data());
            if (resampler) convert(stereo.data(), count);
            else append(stereo.data(), count * 2);
        }
        const int previousRate = rate;
        if (decoded >= static_cast<double>(frames) || !nextPart(rate, channels)) break;
        if (channels < 1 || !isPlayableRate(rate)) return false;
        if (block.size() < static_cast<size_t>(BLOCK_FRAMES * channels)) block.resize(static_cast<size_t>(BLOCK_FRAMES * channels));
        // A part at another rate is converted from its own: the part before
        // is finished first.
        if (rate != previousRate) {
            if (resampler) convert(nullptr, 0);
            if (!startResampler()) return false;
        }
    }
    if (resampler) convert(nullptr, 0);
    // A claimed length far beyond the real one leaves a reserve that nothing uses.
    if (samples.capacity() > 2 * samples.size()) samples.shrink_to_fit();
    return true;
}

bool decodeWavOrFlac(const std::string& path, uint32_t sampleRate, std::vector<float>& samples, int& problem) {
    SoundFile file;
    SF_INFO info{};
    if (!openSoundFile(path, file, info, problem)) return false;
    const int channels = info.channels;
    const sf_count_t maxFrames = maxFramesAt(info.samplerate);

    // libsndfile never reads past the length it reports, so a length within the
    // limit bounds the output. A longer one, or none, is checked by decoding once
    // without keeping anything (a lying header must not cost the memory of an
    // hour), then the file is read again from the start up to the counted length.
    sf_count_t frames = info.frames;
    if (frames <= 0 || frames > maxFrames) {
        frames = countFrames(file.sound.get(), channels, maxFrames);
        if (frames > maxFrames) return false;
        if (!openSoundFile(path, file, info, problem) || info.channels != channels) return false;
    }
    auto read = [&](float* block, size_t count) -> int64_t {
        const sf_count_t got = sf_readf_float(file.sound.get(), block, static_cast<sf_count_t>(count));
        return got > 0 ? got : 0;
    };
    auto onePart = [](int&, int&) { return false; };
    return toSongSamples({info.samplerate, channels, frames}, read, onePart, sampleRate, samples);
}

// libsndfile would take an MP3's length from its first frame, which for a VBR
// file without a Xing header can be half the song; the scan counts every frame,
// and a file over an hour, or one that holds no MPEG audio, is refused before
// anything is decoded.
bool decodeMp3(const std::string& path, uint32_t sampleRate, std::vector<float>& samples, int& problem) {
    Mp3File mp3;
    // The frames found are counted whole (LAME tag frames, encoder delay and
    // padding included): the exact length is checked once counted.
    if (!mp3.open(openStream(path, problem).release(), double(MAX_SECONDS) + MP3_FOUND_SLACK_SECONDS)) return false;
    const int64_t frames = mp3.scanLength();
    if (frames < 0) return false;
    auto read = [&](float* block, size_t count) { return mp3.read(block, count); };
    auto nextPart = [&](int& rate, int& channels) {
        if (!mp3.nextPart()) return false;
        rate = mp3.rate();
        channels = mp3.channels();
        return true;
    };
    return toSongSamples({mp3.rate(), mp3.channels(), frames, mp3.rateStretches()}, read, nextPart, sampleRate,
                         samples);
}

} // namespace

bool decodeAudioFile(const std::string& path, uint32_t sampleRate, std::vector<float>& samples, int* readProblem) {
    samples.clear();
    int problem = 0;
    bool decoded = false;
    // Running out of memory is a refusal like any other: the song is not played.
    try {
        decoded = isPlayableRate(sampleRate) &&
                  (containerOf(path, problem) == Container::WavOrFlac ? decodeWavOrFlac(path, sampleRate, samples, problem)
                                                                       : decodeMp3(path, sampleRate, samples, problem));
    } catch (const std::bad_alloc&) {
        decoded = false;
    }
    // A read error is not the end of the file, whatever a decoder made of it.
    if (!decoded || problem != 0) {
        samples = std::vector<float>();
        decoded = false;
    }
    if (readProblem) *readProblem = problem;
    return decoded;
}
