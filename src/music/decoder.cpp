#include "music/decoder.h"

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <memory>

namespace {

constexpr sf_count_t BLOCK_FRAMES = 4096;

// High quality (20-bit precision, linear phase): a song is converted once per
// load, so the better filter costs little next to the analysis.
constexpr unsigned long RESAMPLE_QUALITY = SOXR_HQ;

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
    case SF_FORMAT_MPEG:
        return true;
    default:
        return false;
    }
}

// Turns `frames` frames of `channels` interleaved channels into stereo, in place
// in `stereo`. Mono goes to both sides unchanged. With more than two channels,
// channel 0 stays the left and channel 1 the right, and every further channel
// (centre, low-frequency, surrounds, ...) is shared equally by both sides; each
// side is then divided by the number of channels it took, so full-scale input
// stays within full scale.
void toStereo(const float* in, int channels, sf_count_t frames, float* stereo) {
    if (channels == 1) {
        for (sf_count_t i = 0; i < frames; ++i) stereo[2 * i] = stereo[2 * i + 1] = in[i];
        return;
    }
    if (channels == 2) {
        for (sf_count_t i = 0; i < 2 * frames; ++i) stereo[i] = in[i];
        return;
    }
    const float scale = 1.0f / static_cast<float>(channels - 1);
    for (sf_count_t i = 0; i < frames; ++i) {
        const float* frame = in + i * channels;
        float shared = 0.0f;
        for (int c = 2; c < channels; ++c) shared += frame[c];
        stereo[2 * i] = (frame[0] + shared) * scale;
        stereo[2 * i + 1] = (frame[1] + shared) * scale;
    }
}

} // namespace

bool decodeAudioFile(const std::string& path, uint32_t sampleRate, std::vector<float>& samples) {
    samples.clear();
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file || !isAcceptedFormat(info.format) || info.channels < 1 || info.samplerate < 1 ||
        sampleRate == 0)
        return false;

    const int channels = info.channels;
    const bool resample = static_cast<uint32_t>(info.samplerate) != sampleRate;
    const double ratio = static_cast<double>(sampleRate) / info.samplerate;

    std::unique_ptr<soxr, SoxrDeleter> resampler;
    if (resample) {
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(RESAMPLE_QUALITY, 0);
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // no worker threads of its own
        soxr_error_t error = nullptr;
        resampler.reset(soxr_create(info.samplerate, sampleRate, 2, &error, &io, &quality, &runtime));
        if (error || !resampler) return false;
    }

    // Reserve the whole output when the file tells its length (a few frames of
    // slack for the resampler's rounding).
    if (info.frames > 0) {
        double outFrames = resample ? std::ceil(static_cast<double>(info.frames) * ratio) + 16.0
                                    : static_cast<double>(info.frames);
        samples.reserve(static_cast<size_t>(outFrames) * 2);
    }

    std::vector<float> block(static_cast<size_t>(BLOCK_FRAMES * channels));
    std::vector<float> stereo(static_cast<size_t>(BLOCK_FRAMES * 2));
    const size_t outBlockFrames = static_cast<size_t>(std::ceil(BLOCK_FRAMES * ratio)) + 64;
    std::vector<float> converted(resample ? outBlockFrames * 2 : 0);

    // Feeds `frames` stereo frames (null: the end, flush) through the resampler
    // and appends what comes out.
    auto convert = [&](const float* in, size_t frames) {
        for (;;) {
            size_t used = 0, made = 0;
            soxr_process(resampler.get(), in, frames, &used, converted.data(), outBlockFrames, &made);
            samples.insert(samples.end(), converted.begin(), converted.begin() + made * 2);
            if (in) {
                if (used == 0 && made == 0) return;  // nothing moves: never spin
                in += used * 2;
                frames -= used;
                if (frames == 0) return;
            } else if (made == 0) {
                return;
            }
        }
    };

    for (;;) {
        sf_count_t got = sf_readf_float(file.get(), block.data(), BLOCK_FRAMES);
        if (got <= 0) break;
        toStereo(block.data(), channels, got, stereo.data());
        if (resample) convert(stereo.data(), static_cast<size_t>(got));
        else samples.insert(samples.end(), stereo.begin(), stereo.begin() + got * 2);
    }
    if (resample) convert(nullptr, 0);
    return true;
}
